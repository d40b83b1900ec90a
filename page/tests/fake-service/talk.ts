// A plain way for tests to call the loopback service by route name over real HTTP, without the
// page's client: the request is built from the route table, nothing is checked on the way.
import { createHash, randomBytes } from 'node:crypto';
import { type RouteName, routes } from '../../src/api/routes';
import type { RecordedRequest } from '../../../tests/fake-service/world';

export interface Request {
  params?: Record<string, string | number>;
  query?: Record<string, string | number>;
  body?: unknown;
  /** Sent as it is instead of JSON (raw bytes, or text of a wrong kind). */
  raw?: BodyInit;
  token?: string;
  headers?: Record<string, string>;
}

export function addressOf(apiUrl: string, name: RouteName, request: Request = {}): string {
  const route = routes[name];
  const path = route.path.replace(/:([A-Za-z0-9_]+)/g, (_, key: string) =>
    encodeURIComponent(String(request.params?.[key] ?? '')),
  );
  const query = new URLSearchParams(
    Object.entries(request.query ?? {}).map(([key, value]) => [key, String(value)]),
  ).toString();
  return `${apiUrl}${path}${query ? `?${query}` : ''}`;
}

export function send(apiUrl: string, name: RouteName, request: Request = {}): Promise<Response> {
  const headers: Record<string, string> = { ...request.headers };
  if (request.token) headers.authorization = `Bearer ${request.token}`;
  let body: BodyInit | undefined = request.raw;
  if (body === undefined && request.body !== undefined) {
    body = JSON.stringify(request.body);
    headers['content-type'] = 'application/json';
  }
  return fetch(addressOf(apiUrl, name, request), { method: routes[name].method, headers, body });
}

/** The data of each event of a stream, split as the page's reader splits it (LF only). */
export function eventsOf(text: string): string[] {
  return text
    .split('\n\n')
    .slice(0, -1)
    .map((event) =>
      event
        .split('\n')
        .filter((line) => line.startsWith('data:'))
        .map((line) => line.slice(5).trimStart())
        .join('\n'),
    )
    .filter((data) => data !== '');
}

/** A PKCE verifier and its S256 challenge. */
export function proofPair(): { verifier: string; challenge: string } {
  const verifier = randomBytes(32).toString('base64url');
  return { verifier, challenge: createHash('sha256').update(verifier).digest('base64url') };
}

/** Runs the browser hand-off and gives the code its sign-in link brings back. */
export async function handOffCode(apiUrl: string, challenge: string, state = 'state-1'): Promise<string> {
  const query = new URLSearchParams({
    redirect_uri: 'quillon://auth/callback',
    state,
    code_challenge: challenge,
    code_challenge_method: 'S256',
  });
  const link = new URL(await handOffLink(`${apiUrl}/v1/auth/desktop-handoff?${query}`));
  if (link.searchParams.get('state') !== state) throw new Error(`The hand-off sent back ${link}`);
  return link.searchParams.get('code') ?? '';
}

/** Opens a hand-off address as the browser would and gives the sign-in link it sends back to. */
export async function handOffLink(address: string): Promise<string> {
  const answer = await fetch(address, { redirect: 'manual' });
  const link = answer.headers.get('location');
  if (answer.status !== 302 || link === null) throw new Error(`The hand-off answered ${answer.status}: ${await answer.text()}`);
  return link;
}

export async function inspectJson<T>(apiUrl: string, what: string, init: RequestInit = {}): Promise<T> {
  const answer = await fetch(`${apiUrl}/__fake/${what}`, {
    ...init,
    headers: init.body ? { 'content-type': 'application/json' } : {},
  });
  if (!answer.ok) throw new Error(`/__fake/${what} answered ${answer.status}: ${await answer.text()}`);
  return (await answer.json()) as T;
}

/** Steers the loopback service: a JSON body to one of its `/__fake/…` endpoints. */
export function steer(apiUrl: string, what: string, body: unknown, method = 'POST'): Promise<unknown> {
  return inspectJson(apiUrl, what, { method, body: JSON.stringify(body) });
}

/** The requests the loopback service received for one route, in order. */
export async function requestsOf(apiUrl: string, route: string): Promise<RecordedRequest[]> {
  const { requests } = await inspectJson<{ requests: RecordedRequest[] }>(apiUrl, 'requests');
  return requests.filter((request) => request.route === route);
}
