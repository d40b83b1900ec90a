// The loopback service for the API tests in Node: started once per file, reset before each test,
// steered and inspected through its /__fake/ endpoints.
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { type ApiClient, makeClient } from '../../src/api/client';
import { SESSION_KEY, desktopFetch } from '../../src/api/desktop';
import { MemoryStore } from './memory-store';
import { type FakeService, startFakeService } from '../../../tests/fake-service/service';
import type { RecordedRequest } from '../../../tests/fake-service/world';
import { inspectJson } from '../fake-service/talk';

export interface Loopback {
  readonly apiUrl: string;
  steer(what: string, body: unknown, method?: string): Promise<unknown>;
  /** A session token for one of the sample people, without the sign-in screens. */
  tokenFor(email?: string): Promise<string>;
  /** The requests the service received since the test began, API and storage. */
  requests(): Promise<RecordedRequest[]>;
  /** A desktop client signed in as one of the sample people. */
  signedInClient(email?: string): Promise<ApiClient>;
}

export function useLoopback(): Loopback {
  let service: FakeService | undefined;
  const apiUrl = () => {
    if (!service) throw new Error('The loopback service has not started');
    return service.apiUrl;
  };
  const steer = (what: string, body: unknown, method = 'POST') =>
    inspectJson(apiUrl(), what, { method, body: JSON.stringify(body) });
  beforeAll(async () => {
    service = await startFakeService({ log: () => {} });
  });
  afterAll(() => service?.close());
  beforeEach(() => steer('reset', {}));
  return {
    get apiUrl() {
      return apiUrl();
    },
    steer,
    tokenFor: async (email = 'maya@example.com') =>
      ((await steer('sessions', { email })) as { token: string }).token,
    requests: async () => (await inspectJson<{ requests: RecordedRequest[] }>(apiUrl(), 'requests')).requests,
    signedInClient: async (email = 'maya@example.com') => {
      const tokens = new MemoryStore();
      tokens.setItem(SESSION_KEY, ((await steer('sessions', { email })) as { token: string }).token);
      return makeClient({ baseUrl: `${apiUrl()}/`, surface: 'desktop', fetch: desktopFetch(tokens) });
    },
  };
}
