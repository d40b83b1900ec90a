// What the loopback service refuses: requests that break their route's shape, calls without a
// valid session, routes it does not serve, and pages from origins it does not know.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { InvalidBody, RefusalBody } from '../../src/api/records';
import type { RouteName } from '../../src/api/routes';
import { type FakeService, startFakeService } from '../../../tests/fake-service/service';
import { resetWorld } from '../../../tests/fake-service/world';
import { type Request, inspectJson, send } from './talk';

let service: FakeService;
const logged: string[] = [];
let token = '';

beforeAll(async () => {
  service = await startFakeService({ log: (line) => logged.push(line) });
});
afterAll(() => service.close());
beforeEach(async () => {
  resetWorld(service.world);
  logged.length = 0;
  ({ token } = await inspectJson<{ token: string }>(service.apiUrl, 'sessions', {
    method: 'POST',
    body: JSON.stringify({ email: 'maya@example.com' }),
  }));
});

const someId = '4183d618-59ed-5a30-ad50-c43d29e96ae0';

describe('a request that breaks its route’s shape is refused', () => {
  const cases: { name: RouteName; request: Request; path: (string | number)[]; where: string }[] = [
    { name: 'signIn', request: { body: { email: 3 } }, path: ['email'], where: 'body' },
    { name: 'signUp', request: { body: { name: 'A', email: 'a@b.c', via: 'fax' } }, path: ['via'], where: 'body' },
    { name: 'createUpload', request: { body: { kind: 'file', fileName: 'a', contentType: 'x', bytes: -1 } }, path: ['bytes'], where: 'body' },
    { name: 'pauseCapture', request: { body: { minutes: 30 } }, path: [], where: 'body' },
    { name: 'ask', request: { body: { question: 'q', turns: [{ question: 'q', answer: 'a', memoryIds: ['x'] }] } }, path: ['turns', 0, 'memoryIds', 0], where: 'body' },
    { name: 'getRecording', request: { params: { id: 'not-an-id' } }, path: ['id'], where: 'params' },
    { name: 'uploadRecordingChunk', request: { params: { id: someId, seq: -1 }, raw: new Uint8Array([1]), headers: { 'content-type': 'audio/aac' } }, path: ['seq'], where: 'params' },
    { name: 'listConversations', request: { query: { limit: 0 } }, path: ['limit'], where: 'query' },
    { name: 'listMemories', request: { query: { kind: 'rumour' } }, path: ['kind'], where: 'query' },
    { name: 'registerCaptureSource', request: { body: { kind: 'folder', key: '/home/me', label: 'Me' } }, path: ['key'], where: 'body' },
  ];

  test.each(cases)('$name refuses what is wrong at $where $path', async ({ name, request, path, where }) => {
    const answer = await send(service.apiUrl, name, { ...request, token });
    expect(answer.status).toBe(400);
    const body = await answer.json();
    expect(InvalidBody.safeParse(body).success).toBe(true);
    expect(RefusalBody.safeParse(body).success).toBe(true);
    expect(body.issues).toContainEqual(expect.objectContaining({ in: where, path }));
  });

  test('a chunk sent as JSON text instead of audio bytes is refused', async () => {
    const { recording } = await (
      await send(service.apiUrl, 'startRecording', { token, body: { surface: 'desktop', consent: true, noticeSent: true } })
    ).json();
    for (const request of [
      { body: { 0: 255, 1: 241 } },
      { raw: '{"0":255,"1":241}', headers: { 'content-type': 'application/octet-stream' } },
    ]) {
      const answer = await send(service.apiUrl, 'uploadRecordingChunk', { ...request, token, params: { id: recording.id, seq: 0 } });
      expect(answer.status).toBe(415);
      expect((await answer.json()).error).toBe('binary_expected');
    }
    expect(service.world.recordings.get(recording.id)?.chunks.size).toBe(0);
  });

  test('a body that is not JSON, or JSON sent as another type, is refused', async () => {
    const broken = await send(service.apiUrl, 'signIn', { raw: '{"email":', headers: { 'content-type': 'application/json' } });
    expect(broken.status).toBe(400);
    const plain = await send(service.apiUrl, 'signIn', { raw: '{"email":"maya@example.com"}', headers: { 'content-type': 'text/plain' } });
    expect(plain.status).toBe(415);
  });
});

describe('sessions', () => {
  test.each([
    ['no token', undefined],
    ['an unknown token', 'nobody-has-this'],
  ])('the session with %s is refused with 401 and a refusal body', async (_, given) => {
    const answer = await send(service.apiUrl, 'getSession', { token: given });
    expect(answer.status).toBe(401);
    expect(RefusalBody.safeParse(await answer.json()).success).toBe(true);
  });

  test('a revoked token is refused from then on', async () => {
    expect((await send(service.apiUrl, 'getToday', { token })).status).toBe(200);
    await inspectJson(service.apiUrl, 'sessions/revoke', { method: 'POST', body: JSON.stringify({ token }) });
    expect((await send(service.apiUrl, 'getToday', { token })).status).toBe(401);
  });

  test('a rotated token is replaced on the next answer, and the old one stops working', async () => {
    await inspectJson(service.apiUrl, 'sessions/rotate', { method: 'POST', body: JSON.stringify({ token }) });
    const answer = await send(service.apiUrl, 'listAreas', { token });
    const fresh = answer.headers.get('x-session-token');
    expect(answer.status).toBe(200);
    expect(fresh).toBeTruthy();
    expect(fresh).not.toBe(token);
    expect((await send(service.apiUrl, 'getSession', { token })).status).toBe(401);
    const again = await send(service.apiUrl, 'getSession', { token: fresh ?? '' });
    expect(again.status).toBe(200);
    expect(again.headers.get('x-session-token')).toBeNull();
  });

  test('a request naming a cortel the person is not in is refused', async () => {
    const answer = await send(service.apiUrl, 'saveNote', {
      token,
      body: { text: 'Hello' },
      headers: { 'x-cortel': '00000000-0000-4000-8000-000000000000' },
    });
    expect(answer.status).toBe(403);
    expect((await answer.json()).error).toBe('not_a_member');
  });
});

describe('what the service does not answer is seen', () => {
  test('an unknown path answers 404 with a refusal body and is logged', async () => {
    const answer = await fetch(`${service.apiUrl}/v1/nothing/here`);
    expect(answer.status).toBe(404);
    expect(RefusalBody.safeParse(await answer.json()).success).toBe(true);
    expect(logged).toEqual(['no route answers GET /v1/nothing/here']);
  });

  test('a route of the table the service does not serve answers 404 and names the route', async () => {
    const answer = await send(service.apiUrl, 'extensionNames', { token });
    expect(answer.status).toBe(404);
    expect(await answer.json()).toMatchObject({ error: 'not_served' });
    expect(logged).toEqual(['extensionNames (GET /v1/extension/names) is not served']);
    const { missing } = await inspectJson<{ missing: unknown[] }>(service.apiUrl, 'missing');
    expect(missing).toEqual([{ method: 'GET', path: '/v1/extension/names', route: 'extensionNames' }]);
  });
});

describe('cross-origin calls', () => {
  const preflight = (url: string, origin: string, headers = 'authorization, x-cortel') =>
    fetch(url, {
      method: 'OPTIONS',
      headers: { origin, 'access-control-request-method': 'POST', 'access-control-request-headers': headers },
    });

  test('the page’s origin may call with credentials and the headers the client sends', async () => {
    const answer = await preflight(`${service.apiUrl}/v1/ask`, 'http://127.0.0.1:4173');
    expect(answer.status).toBe(204);
    expect(answer.headers.get('access-control-allow-origin')).toBe('http://127.0.0.1:4173');
    expect(answer.headers.get('access-control-allow-credentials')).toBe('true');
    const allowed = answer.headers.get('access-control-allow-headers')?.split(/,\s*/) ?? [];
    for (const header of ['authorization', 'content-type', 'x-time-zone', 'x-surface', 'x-cortel', 'x-capture', 'x-capture-source']) {
      expect(allowed).toContain(header);
    }
    const real = await send(service.apiUrl, 'getSession', { token, headers: { origin: 'http://127.0.0.1:4173' } });
    expect(real.headers.get('access-control-expose-headers')).toBe('x-session-token');
  });

  test('the app’s own scheme is a page origin too', async () => {
    const answer = await preflight(`${service.apiUrl}/v1/session`, 'quillon-app://page');
    expect(answer.headers.get('access-control-allow-origin')).toBe('quillon-app://page');
  });

  test.each(['https://example.com', 'http://192.0.2.1:8080', 'null'])('the origin %s may not call', async (origin) => {
    expect((await preflight(`${service.apiUrl}/v1/session`, origin)).status).toBe(403);
    const real = await send(service.apiUrl, 'getSession', { token, headers: { origin } });
    expect(real.status).toBe(403);
    expect(real.headers.get('access-control-allow-origin')).toBeNull();
  });

  test('storage takes PUT (uploads) and GET (answers read aloud) from the page and lets it read the ETag', async () => {
    const answer = await fetch(`${service.storageUrl}/s/x/1`, {
      method: 'OPTIONS',
      headers: { origin: 'http://127.0.0.1:4173', 'access-control-request-method': 'PUT' },
    });
    expect(answer.status).toBe(204);
    expect(answer.headers.get('access-control-allow-methods')).toBe('GET, PUT');
    expect(answer.headers.get('access-control-expose-headers')).toBe('ETag');
  });
});
