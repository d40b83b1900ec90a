// The API client over real HTTP against the loopback service: what each request carries, how
// refusals, wrong answers and event streams come back, and the desktop's session token.
import { describe, expect, test, vi } from 'vitest';
import { ZodError } from 'zod';
import { MemoryStore } from '../../tests/unit/memory-store';
import { useLoopback } from '../../tests/unit/loopback';
import { ApiError, type ApiClient, fillPath, makeClient, queryString } from './client';
import { SESSION_KEY, desktopClient, desktopFetch } from './desktop';
import type { Recording } from './records';
import { routes } from './routes';
import { service } from './service';

const loopback = useLoopback();

/** A desktop client against the loopback service, its storage holding the given token. */
function desktop(token: string | null, options: { captureSource?: string; onSignedOut?: () => void } = {}) {
  const store = new MemoryStore();
  if (token) store.setItem(SESSION_KEY, token);
  const client = makeClient({ baseUrl: `${loopback.apiUrl}/`, surface: 'desktop', fetch: desktopFetch(store, options) });
  return { client, store };
}

async function lastRequest() {
  const requests = await loopback.requests();
  const last = requests[requests.length - 1];
  if (!last) throw new Error('The service received nothing');
  return last;
}

describe('building a request', () => {
  test('a path parameter is sent URI-encoded, and a missing one is named', () => {
    expect(fillPath('/v1/notes/:id/links/:n', { id: 'a/b c', n: 2 })).toBe('/v1/notes/a%2Fb%20c/links/2');
    expect(() => fillPath('/v1/jobs/:id', {})).toThrow('Missing path parameter "id" for /v1/jobs/:id');
  });

  test('a query of values that are all null or missing adds no "?"', () => {
    expect(queryString({ after: undefined, status: null })).toBe('');
    expect(queryString({ limit: 5, q: 'a b', status: null })).toBe('?limit=5&q=a+b');
  });

  test('the headers of a signed-in desktop request', async () => {
    const { client } = desktop(await loopback.tokenFor());
    await client.call('getSession');
    const { headers } = await lastRequest();
    expect(headers).toMatchObject({
      accept: 'application/json',
      'x-surface': 'desktop',
      'x-time-zone': Intl.DateTimeFormat().resolvedOptions().timeZone,
      authorization: expect.stringMatching(/^Bearer \S+$/),
    });
    expect(headers['content-type']).toBeUndefined();
  });

  test('the desktop client only ever talks to the service this page was built for', async () => {
    const send = vi.fn(async () => new Response('{}', { status: 503 }));
    const client = desktopClient(new MemoryStore(), { fetch: send });
    await expect(client.call('health')).rejects.toThrow('health failed with 503');
    expect(send).toHaveBeenCalledWith(`${service.api}${routes.health.path}`, expect.anything());
  });
});

describe('the cortel a request acts in', () => {
  const cortelSent = async (client: ApiClient, action: () => Promise<unknown>) => {
    await action();
    return (await lastRequest()).headers['x-cortel'] ?? null;
  };

  test('write requests name the cortel of the last session read; reads, a signed-out client and automatic capture never do', async () => {
    const token = await loopback.tokenFor();
    const { client } = desktop(token);
    const note = { body: { text: 'A note' } };
    expect(await cortelSent(client, () => client.call('saveNote', note))).toBeNull();
    const session = await client.call('getSession');
    expect(await cortelSent(client, () => client.call('saveNote', note))).toBe(session.cortel.id);
    expect(await cortelSent(client, () => client.call('listProjects'))).toBeNull();
    await client.call('signOut');
    expect(await cortelSent(client, () => client.call('signIn', { body: { email: 'tomas@example.com' } }))).toBeNull();

    const automatic = desktop(await loopback.tokenFor(), { captureSource: 'source-7' }).client;
    expect(await cortelSent(automatic, () => automatic.call('saveNote', note))).toBeNull();
    expect((await lastRequest()).headers).toMatchObject({ 'x-capture': 'automatic', 'x-capture-source': 'source-7' });
  });
});

describe('reads asked together', () => {
  test('share one request and each get their own copy; later reads and every write are sent on their own', async () => {
    const { client } = desktop(await loopback.tokenFor());
    const before = (await loopback.requests()).length;
    const [one, two] = await Promise.all([client.call('getSession'), client.call('getSession')]);
    expect(one).toEqual(two);
    expect(one).not.toBe(two);
    await client.call('getSession');
    await Promise.all([client.call('listMemories'), client.call('listMemories', { query: { state: 'pending_review' } })]);
    const note = { body: { text: 'A note' } };
    await Promise.all([client.call('saveNote', note), client.call('saveNote', note)]);
    const sent = (await loopback.requests()).slice(before).map((request) => request.route);
    expect(sent).toEqual(['getSession', 'getSession', 'listMemories', 'listMemories', 'saveNote', 'saveNote']);
  });

  test.each([
    ['a write', (client: ApiClient) => client.call('saveNote', { body: { text: 'A note' } })],
    ['a question', (client: ApiClient) => client.ask('What changed?')],
  ])('%s ends the sharing: a read asked while it is on its way, and one asked after it, are each sent anew', async (_, write) => {
    const { client } = desktop(await loopback.tokenFor());
    // The reads are still on their way when the write has been answered.
    await loopback.steer('script', { route: 'listReview', delayMs: 400, times: 2 });
    const before = (await loopback.requests()).length;
    const early = client.call('listReview');
    const writing = write(client);
    const during = client.call('listReview');
    await writing;
    const after = client.call('listReview');
    await Promise.all([early, during, after]);
    const sent = (await loopback.requests()).slice(before).map((request) => request.route);
    expect(sent.filter((route) => route === 'listReview')).toHaveLength(3);
  });
});

describe('raw bytes', () => {
  const start = async (client: ApiClient) =>
    (await client.call('startRecording', { body: { surface: 'desktop', consent: true, noticeSent: false } })).recording.id;

  test.each([
    ['a blob, with its own type', new Blob([new Uint8Array([1, 2, 3])], { type: 'audio/aac' }), 3, 'audio/aac'],
    ['a blob without a type', new Blob([new Uint8Array(5)]), 5, 'application/octet-stream'],
    ['a typed array, only its own bytes', new Uint8Array(16).subarray(4, 10), 6, 'application/octet-stream'],
    ['an array buffer', new ArrayBuffer(7), 7, 'application/octet-stream'],
  ])('%s is sent as it is', async (_, bytes, count, type) => {
    const { client } = desktop(await loopback.tokenFor());
    const id = await start(client);
    expect(await client.call('uploadRecordingChunk', { params: { id, seq: 0 }, body: bytes })).toEqual({
      received: 1,
      bytes: count,
    });
    expect((await lastRequest()).headers['content-type']).toBe(type);
  });

  test('anything else on a raw-bytes route is refused before it is sent', async () => {
    const { client } = desktop(await loopback.tokenFor());
    const id = await start(client);
    const before = (await loopback.requests()).length;
    const body = { 0: 1, 1: 2 } as unknown as Uint8Array;
    await expect(client.call('uploadRecordingChunk', { params: { id, seq: 0 }, body })).rejects.toThrow(TypeError);
    expect(await loopback.requests()).toHaveLength(before);
  });
});

describe('failures', () => {
  test.each([
    ['a refusal', { status: 404, body: { error: 'not_found', message: 'That job isn’t here.' } }, 404, 'That job isn’t here.'],
    ['a body that is not JSON', { status: 500, text: 'Bad gateway' }, 500, null],
    ['JSON that is no refusal', { status: 409, body: { error: 'conflict' } }, 409, null],
  ])('%s gives an ApiError with the status, the route and the refusal', async (_, script, status, refusal) => {
    await loopback.steer('script', { route: 'getJob', ...script });
    const { client } = desktop(await loopback.tokenFor());
    const error = await client.call('getJob', { params: { id: crypto.randomUUID() } }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ name: 'ApiError', status, route: 'getJob', message: `getJob failed with ${status}`, refusal });
  });

  test('an answer that does not match its shape fails with the shape check, not an ApiError', async () => {
    await loopback.steer('script', { route: 'getSession', body: { user: 'nobody' } });
    const { client } = desktop(await loopback.tokenFor());
    await expect(client.call('getSession')).rejects.toBeInstanceOf(ZodError);
  });
});

describe('the session token', () => {
  test('a renewed token replaces the stored one, and the old one no longer works', async () => {
    const token = await loopback.tokenFor();
    await loopback.steer('sessions/rotate', { token });
    const { client, store } = desktop(token);
    await client.call('getSession');
    const renewed = store.getItem(SESSION_KEY);
    expect(renewed).not.toBe(token);
    await client.call('getSession');
    expect((await lastRequest()).headers.authorization).toBe(`Bearer ${renewed}`);
  });

  test.each([
    ['the stored token is refused', true, null, true],
    ['no token was sent', false, null, false],
    ['the refusal carries a renewed token', true, 'renewed', false],
  ])('a 401 when %s: signed out %s', async (_, withToken, renewed, signsOut) => {
    const headers = renewed ? { 'x-session-token': renewed } : {};
    await loopback.steer('script', { route: 'getSession', status: 401, headers });
    const order: string[] = [];
    const { client, store } = desktop(withToken ? await loopback.tokenFor() : null, {
      onSignedOut: () => order.push('signed-out'),
    });
    const before = store.getItem(SESSION_KEY);
    await client.call('getSession').catch((error: unknown) => order.push((error as ApiError).message));
    expect(order).toEqual([...(signsOut ? ['signed-out'] : []), 'getSession failed with 401']);
    const after = store.getItem(SESSION_KEY);
    expect(after).toBe(signsOut ? null : (renewed ?? before));
  });

  test('an answer in flight when the person signs out stores no renewed token', async () => {
    const token = await loopback.tokenFor();
    const { client, store } = desktop(token);
    await loopback.steer('script', { route: 'listProjects', delayMs: 300 });
    await loopback.steer('sessions/rotate', { token });
    const answered = client.call('listProjects');
    store.removeItem(SESSION_KEY);
    await answered;
    expect(store.getItem(SESSION_KEY)).toBeNull();
  });

  test('a late refusal of a token that a newer answer replaced does not sign anyone out', async () => {
    const token = await loopback.tokenFor();
    const signedOut = vi.fn();
    const { client, store } = desktop(token, { onSignedOut: signedOut });
    // The slow request carries the old token; the quick one comes back with a new token, which
    // ends the old one, so the slow one is refused after the token was replaced.
    await loopback.steer('script', { route: 'listProjects', delayMs: 300 });
    await loopback.steer('sessions/rotate', { token });
    const slow = client.call('listProjects').catch((error: unknown) => error);
    await client.call('getSession');
    expect(await slow).toMatchObject({ status: 401 });
    expect(signedOut).not.toHaveBeenCalled();
    expect(store.getItem(SESSION_KEY)).not.toBe(token);
    expect(store.getItem(SESSION_KEY)).not.toBeNull();
  });
});

describe('event streams', () => {
  test.each([
    ['deltas, then the answer', {}, null],
    ['each event cut in two', { split: true }, null],
    ['a stream closed after the deltas', { end: 'early' }, 'stream ended without an answer'],
    ['events ended by carriage returns', { separator: 'crlf' }, 'stream ended without an answer'],
    ['an error event', { end: 'error', errorMessage: 'The model is busy.' }, 'The model is busy.'],
  ])('an answer of %s', async (_, stream, failure) => {
    await loopback.steer('script', { route: 'ask', stream: { deltas: ['Atlas ', 'ships ', 'Friday.'], ...stream } });
    const { client } = desktop(await loopback.tokenFor());
    const deltas: string[] = [];
    const asked = client.ask('When does Atlas ship?', (text) => deltas.push(text));
    if (failure === null) {
      expect((await asked).question).toBe('When does Atlas ship?');
      expect(deltas).toEqual(['Atlas ', 'ships ', 'Friday.']);
    } else {
      await expect(asked).rejects.toMatchObject({ name: 'ApiError', status: 500, route: 'ask', body: failure });
    }
    expect((await lastRequest()).headers.accept).toBe('text/event-stream');
  });

  test('an event that is not JSON ends the reading with its error', async () => {
    await loopback.steer('script', { route: 'ask', stream: { end: 'not-json' } });
    const { client } = desktop(await loopback.tokenFor());
    await expect(client.ask('Anything?')).rejects.toBeInstanceOf(SyntaxError);
  });

  test('the question, the turns and the extra fields make the body', async () => {
    const { client } = desktop(await loopback.tokenFor());
    const conversationId = crypto.randomUUID();
    const turns = [{ question: 'Before?', answer: 'Yes.', memoryIds: [] }];
    const answer = await client.ask('And now?', undefined, turns, undefined, undefined, undefined, { conversationId });
    expect(answer.conversationId).toBe(conversationId);
    expect((await lastRequest()).body).toEqual({ conversationId, question: 'And now?', turns });
  });

  test('a recording is followed until the service ends its stream', async () => {
    const { client } = desktop(await loopback.tokenFor());
    const { recording } = await client.call('startRecording', { body: { surface: 'desktop', consent: true, noticeSent: true } });
    await client.call('uploadRecordingChunk', { params: { id: recording.id, seq: 0 }, body: new Uint8Array(100) });
    const seen: Recording['status'][] = [];
    const followed = client.followRecording(recording.id, (change) => seen.push(change.status));
    await client.call('stopRecording', { params: { id: recording.id } });
    await followed;
    expect(seen[0]).toBe('recording');
    expect(seen.slice(-2)).toEqual(['transcribing', 'done']);
  });

  test('the agent onboarding is followed from the event after the one given', async () => {
    const event = { type: 'reading', id: 4, at: new Date().toISOString() };
    const stream = `: hello\n\nevent: x\ndata: ${JSON.stringify(event)}\n\n`;
    await loopback.steer('script', { route: 'agentOnboardingEvents', text: stream });
    const { client } = desktop(await loopback.tokenFor());
    const seen: unknown[] = [];
    await client.follow(crypto.randomUUID(), 3, (onboarding) => seen.push(onboarding));
    expect(seen).toEqual([event]);
    expect((await lastRequest()).query).toEqual({ after: '3' });
  });

  test('an aborted stream fails with the abort and stops reading', async () => {
    await loopback.steer('script', { route: 'ask', delayMs: 0, stream: { split: true } });
    const { client } = desktop(await loopback.tokenFor());
    const abort = new AbortController();
    const asked = client.ask('Stop me', () => abort.abort(), undefined, abort.signal);
    await expect(asked).rejects.toMatchObject({ name: 'AbortError' });
  });
});
