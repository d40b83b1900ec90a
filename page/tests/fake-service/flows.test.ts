// The loopback service's behaviour behind the shapes: signing in, scripted answers, the ask
// stream's variants, uploads through the storage origin and a recording's life.
import { createHash } from 'node:crypto';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { Recording } from '../../src/api/records';
import { type FakeService, startFakeService } from '../../../tests/fake-service/service';
import { resetWorld } from '../../../tests/fake-service/world';
import { eventsOf, handOffCode, inspectJson, proofPair, send } from './talk';

let service: FakeService;
let token = '';

const steer = (what: string, body: unknown, method = 'POST') =>
  inspectJson(service.apiUrl, what, { method, body: JSON.stringify(body) });

beforeAll(async () => {
  service = await startFakeService({ log: () => {} });
});
afterAll(() => service.close());
beforeEach(async () => {
  resetWorld(service.world);
  ({ token } = await inspectJson<{ token: string }>(service.apiUrl, 'sessions', {
    method: 'POST',
    body: JSON.stringify({ email: 'maya@example.com' }),
  }));
});

describe('the browser hand-off', () => {
  test('a code is traded once, for the verifier that matches its challenge', async () => {
    const { verifier, challenge } = proofPair();
    const code = await handOffCode(service.apiUrl, challenge);
    const first = await send(service.apiUrl, 'desktopToken', { body: { code, codeVerifier: verifier } });
    expect(first.status).toBe(200);
    expect(first.headers.get('x-session-token')).toBeTruthy();
    expect((await first.json()).user.email).toBe('maya@example.com');
    const again = await send(service.apiUrl, 'desktopToken', { body: { code, codeVerifier: verifier } });
    expect(again.status).toBe(400);
  });

  test('a wrong verifier fails and spends the code', async () => {
    const { verifier, challenge } = proofPair();
    const code = await handOffCode(service.apiUrl, challenge);
    const wrong = await send(service.apiUrl, 'desktopToken', { body: { code, codeVerifier: proofPair().verifier } });
    expect(wrong.status).toBe(400);
    expect((await wrong.json()).error).toBe('invalid_grant');
    const right = await send(service.apiUrl, 'desktopToken', { body: { code, codeVerifier: verifier } });
    expect(right.status).toBe(400);
  });

  test.each([
    ['another redirect address', { redirect_uri: 'https://evil.example/cb' }],
    ['a plain challenge method', { code_challenge_method: 'plain' }],
    ['no state', { state: '' }],
  ])('a hand-off with %s is refused', async (_, change) => {
    const query = new URLSearchParams({
      redirect_uri: 'quillon://auth/callback',
      state: 's',
      code_challenge: proofPair().challenge,
      code_challenge_method: 'S256',
      ...change,
    });
    const answer = await fetch(`${service.apiUrl}/v1/auth/desktop-handoff?${query}`, { redirect: 'manual' });
    expect(answer.status).toBe(400);
    expect(answer.headers.get('location')).toBeNull();
  });

  test('the hand-off signs in the person a test chose', async () => {
    await steer('settings', { handoffEmail: 'tomas@example.com' }, 'PATCH');
    const { verifier, challenge } = proofPair();
    const code = await handOffCode(service.apiUrl, challenge);
    const answer = await send(service.apiUrl, 'desktopToken', { body: { code, codeVerifier: verifier } });
    expect((await answer.json()).user.email).toBe('tomas@example.com');
  });
});

describe('e-mail codes', () => {
  test('the code in the outbox signs in, once; a new address gets an account', async () => {
    await send(service.apiUrl, 'sendSignInCode', { body: { email: 'New@Example.com' } });
    const { emails } = await (await send(service.apiUrl, 'devOutbox')).json();
    expect(emails).toHaveLength(1);
    expect(emails[0].to).toBe('new@example.com');
    const code = /\d{6}/.exec(emails[0].body)?.[0];
    const wrong = await send(service.apiUrl, 'verifySignInCode', { body: { email: 'new@example.com', code: '000000x' } });
    expect(wrong.status).toBe(400);
    const right = await send(service.apiUrl, 'verifySignInCode', { body: { email: 'new@example.com', code, name: 'Noor' } });
    expect(right.status).toBe(200);
    expect(right.headers.get('x-session-token')).toBeTruthy();
    const answer = await right.json();
    expect(answer.created).toBe(true);
    expect(answer.session.onboarded).toBe(false);
    const reused = await send(service.apiUrl, 'verifySignInCode', { body: { email: 'new@example.com', code } });
    expect(reused.status).toBe(400);
  });

  test('without open sign-ups a stranger is told the service is invite-only', async () => {
    await steer('settings', { flags: { open_signups: false } }, 'PATCH');
    await send(service.apiUrl, 'sendSignInCode', { body: { email: 'stranger@example.com' } });
    const code = /\d{6}/.exec(service.world.outbox[0]?.body ?? '')?.[0];
    const answer = await send(service.apiUrl, 'verifySignInCode', { body: { email: 'stranger@example.com', code } });
    expect(answer.status).toBe(403);
    expect(await answer.json()).toEqual({ error: 'invite_only', message: 'Quillon is invite-only for now' });
  });
});

describe('scripted answers', () => {
  test('a scripted status answers the next calls only, then the route answers as usual', async () => {
    await steer('script', { route: 'sendSignInCode', status: 429, times: 2 });
    const statuses = [];
    for (let i = 0; i < 3; i++) {
      statuses.push((await send(service.apiUrl, 'sendSignInCode', { body: { email: 'maya@example.com' } })).status);
    }
    expect(statuses).toEqual([429, 429, 200]);
  });

  test('a scripted body is sent as given, even in the wrong shape, with its headers', async () => {
    await steer('script', { route: 'getSession', status: 200, body: { user: 'nobody' }, headers: { 'x-session-token': 'next' } });
    const answer = await send(service.apiUrl, 'getSession', { token });
    expect(await answer.json()).toEqual({ user: 'nobody' });
    expect(answer.headers.get('x-session-token')).toBe('next');
  });

  test('a scripted text body is not JSON', async () => {
    await steer('script', { route: 'getToday', status: 500, text: 'upstream broke' });
    const answer = await send(service.apiUrl, 'getToday', { token });
    expect(answer.status).toBe(500);
    expect(await answer.text()).toBe('upstream broke');
  });

  test('every request is recorded with its route, headers and body', async () => {
    await send(service.apiUrl, 'saveNote', { token, body: { text: 'Recorded' }, headers: { 'x-surface': 'desktop' } });
    const { requests } = await inspectJson<{ requests: Record<string, any>[] }>(service.apiUrl, 'requests');
    expect(requests.at(-1)).toMatchObject({
      origin: 'api',
      method: 'POST',
      path: '/v1/notes',
      route: 'saveNote',
      headers: { 'x-surface': 'desktop', authorization: `Bearer ${token}` },
      body: { text: 'Recorded' },
    });
  });
});

describe('the ask stream', () => {
  const ask = async (stream?: Record<string, unknown>) => {
    if (stream) await steer('script', { route: 'ask', stream });
    const answer = await send(service.apiUrl, 'ask', { token, body: { question: 'What is frozen?' } });
    expect(answer.headers.get('content-type')).toMatch(/^text\/event-stream/);
    const reader = answer.body!.getReader();
    const pieces: string[] = [];
    for (let read = await reader.read(); !read.done; read = await reader.read()) {
      pieces.push(new TextDecoder().decode(read.value));
    }
    const text = pieces.join('');
    return { pieces, text, types: eventsOf(text).map((data) => (data.startsWith('{') ? JSON.parse(data).type : data)) };
  };

  test.each([
    [undefined, ['delta', 'delta', 'delta', 'done']],
    [{ deltas: ['A', 'B'], end: 'early' }, ['delta', 'delta']],
    [{ deltas: ['A'], end: 'error' }, ['delta', 'error']],
    [{ deltas: [], end: 'not-json' }, ['not json']],
  ])('with the script %o the events are %o, separated by LF only', async (stream, types) => {
    const answer = await ask(stream);
    expect(answer.types).toEqual(types);
    expect(answer.text).not.toContain('\r');
  });

  test('with CRLF separators the page’s reader finds no events', async () => {
    const answer = await ask({ separator: 'crlf' });
    expect(answer.text).toContain('\r\n\r\n');
    expect(answer.types).toEqual([]);
  });

  test('split events arrive in pieces that cut through events', async () => {
    const answer = await ask({ deltas: ['one', 'two'], split: true });
    expect(answer.types).toEqual(['delta', 'delta', 'done']);
    expect(answer.pieces.some((piece) => !piece.endsWith('\n\n'))).toBe(true);
  });
});

describe('uploads', () => {
  const file = Buffer.from('the quick brown fox');
  const sha256 = createHash('sha256').update(file).digest('hex');
  const plan = async (extra: Record<string, unknown> = {}) =>
    (
      await send(service.apiUrl, 'createUpload', {
        token,
        body: { kind: 'file', fileName: 'fox.txt', contentType: 'text/plain', bytes: file.length, sha256, ...extra },
      })
    ).json();
  const put = (url: string, body: Uint8Array) => fetch(url, { method: 'PUT', body: new Uint8Array(body) });
  const complete = (id: string, parts?: { n: number; etag: string }[]) =>
    send(service.apiUrl, 'completeUpload', { token, params: { id }, body: parts ? { parts } : {} });

  test('a multipart upload goes to storage in small parts and completes with their ETags', async () => {
    await steer('settings', { partSize: 8 }, 'PATCH');
    const created = await plan();
    expect(created).toMatchObject({ method: 'multipart', partSize: 8, partCount: 3 });
    const parts = [];
    for (const { n, url } of created.parts) {
      const stored = await put(url, file.subarray((n - 1) * 8, n * 8));
      expect(stored.status).toBe(200);
      parts.push({ n, etag: stored.headers.get('etag') ?? '' });
    }
    expect(parts.every((part) => /^"[0-9a-f]{32}"$/.test(part.etag))).toBe(true);
    const wrong = await complete(created.uploadId, parts.map((part) => ({ ...part, etag: '"x"' })));
    expect(wrong.status).toBe(400);
    const job = await (await complete(created.uploadId, parts)).json();
    expect(job.status).toBe('queued');
    const statuses = [];
    for (let i = 0; i < 3; i++) {
      statuses.push((await (await send(service.apiUrl, 'getJob', { token, params: { id: job.id } })).json()).status);
    }
    expect(statuses).toEqual(['processing', 'done', 'done']);
    expect((await plan()).method).toBe('known');
  });

  test('one body goes to one address; the wrong bytes fail the checksum', async () => {
    const created = await plan();
    expect(created.method).toBe('put');
    expect(created.headers).toEqual({ 'content-type': 'text/plain' });
    await put(created.url, Buffer.from('the quick brown dog'));
    expect((await complete(created.uploadId)).status).toBe(422);
  });

  test('storage refuses an address it did not hand out', async () => {
    const created = await plan();
    const forged = created.url.replace(/sig=[0-9a-f]+/, 'sig=00');
    expect((await put(forged, file)).status).toBe(403);
  });

  test('storage fails on purpose when told: a status, then a dropped connection', async () => {
    const created = await plan();
    await steer('storage/faults', { faults: [{ kind: 'status', status: 503 }, { kind: 'drop' }] });
    expect((await put(created.url, file)).status).toBe(503);
    await expect(put(created.url, file)).rejects.toThrow();
    expect((await put(created.url, file)).status).toBe(200);
  });

  test('storage counts the bodies in flight at once', async () => {
    await steer('settings', { partSize: 4, storageGate: 3 }, 'PATCH');
    const created = await plan();
    await Promise.all(
      created.parts.slice(0, 3).map(({ n, url }: { n: number; url: string }) => put(url, file.subarray((n - 1) * 4, n * 4))),
    );
    const storage = await inspectJson<{ maxInFlight: number; inFlight: number }>(service.apiUrl, 'storage');
    expect(storage).toMatchObject({ maxInFlight: 3, inFlight: 0 });
  });

  test('an uploaded recording becomes a meeting whose audio storage serves whole or by the range asked', async () => {
    await steer('settings', { transcribeMs: 10 }, 'PATCH');
    const audio = Buffer.from('0123456789');
    const created = await (
      await send(service.apiUrl, 'createUpload', {
        token,
        body: { kind: 'recording', fileName: 'Stand-up.m4a', contentType: 'audio/mp4', bytes: audio.length },
      })
    ).json();
    await put(created.url, audio);
    const job = await (await complete(created.uploadId)).json();
    const meeting = async () => (await send(service.apiUrl, 'getMeeting', { token, params: { id: job.recordingId } })).json();
    await expect.poll(async () => (await meeting()).status, { timeout: 10_000 }).toBe('done');
    const note = await meeting();
    expect(note).toMatchObject({ title: 'Stand-up', surface: 'upload', audio: { name: 'Stand-up.m4a', contentType: 'audio/mp4', bytes: 10 } });
    const link = await send(service.apiUrl, 'linkOriginal', { token, params: { id: note.audio.objectId }, body: {} });
    const { url } = await link.json();
    for (const [range, status, body, contentRange] of [
      [undefined, 200, '0123456789', null],
      ['bytes=2-5', 206, '2345', 'bytes 2-5/10'],
      ['bytes=8-', 206, '89', 'bytes 8-9/10'],
      ['bytes=-3', 206, '789', 'bytes 7-9/10'],
      ['bytes=10-', 416, '', 'bytes */10'],
    ] as const) {
      const answer = await fetch(url, range ? { headers: { range } } : {});
      expect([answer.status, await answer.text(), answer.headers.get('content-range')], range).toEqual([status, body, contentRange]);
      expect(answer.headers.get('content-type')).toBe('audio/mp4');
    }
  });

  test('an upload that is gone or complete cannot be carried on', async () => {
    const missing = await send(service.apiUrl, 'uploadParts', {
      token,
      params: { id: '00000000-0000-4000-8000-000000000000' },
      body: { parts: [1] },
    });
    expect(missing.status).toBe(404);
    const created = await plan({ sha256: undefined });
    await put(created.url, file);
    expect((await complete(created.uploadId)).status).toBe(200);
    const done = await send(service.apiUrl, 'uploadParts', { token, params: { id: created.uploadId }, body: { parts: [1] } });
    expect(done.status).toBe(409);
  });
});

test('a recording takes audio chunks, stops, and streams its changes until it is done', async () => {
  await steer('settings', { transcribeMs: 50 }, 'PATCH');
  const started = await send(service.apiUrl, 'startRecording', {
    token,
    body: { surface: 'desktop', title: 'Stand-up', consent: true, noticeSent: true },
  });
  const { recording } = await started.json();
  const events = send(service.apiUrl, 'recordingEvents', { token, params: { id: recording.id } }).then((a) => a.text());
  const chunk = await send(service.apiUrl, 'uploadRecordingChunk', {
    token,
    params: { id: recording.id, seq: 0 },
    raw: new Uint8Array(100),
    headers: { 'content-type': 'audio/aac' },
  });
  expect(await chunk.json()).toEqual({ received: 1, bytes: 100 });
  await send(service.apiUrl, 'stopRecording', { token, params: { id: recording.id } });
  const late = await send(service.apiUrl, 'uploadRecordingChunk', {
    token,
    params: { id: recording.id, seq: 1 },
    raw: new Uint8Array(10),
    headers: { 'content-type': 'audio/aac' },
  });
  expect(late.status).toBe(409);
  const statuses = eventsOf(await events).map((data) => Recording.parse(JSON.parse(data)).status);
  expect(statuses[0]).toBe('recording');
  expect(statuses.slice(-2)).toEqual(['transcribing', 'done']);
  const note = await (await send(service.apiUrl, 'getRecordingNote', { token, params: { id: recording.id } })).json();
  expect(note).toMatchObject({ recordingId: recording.id, title: 'Stand-up', status: 'done' });
});

describe('automatic capture, each person apart', () => {
  const DEVICE = '6f1d3c0e-8a61-4f0b-9d7e-2f1c9a4b5e30';
  const folder = { kind: 'folder', key: 'a'.repeat(64), label: 'Notes', deviceId: DEVICE };
  const tokenOf = async (email: string) =>
    (await inspectJson<{ token: string }>(service.apiUrl, 'sessions', { method: 'POST', body: JSON.stringify({ email }) })).token;
  const as = async (who: string, route: Parameters<typeof send>[1], request: Parameters<typeof send>[2] = {}) =>
    send(service.apiUrl, route, { ...request, token: who });

  test('a second person’s sources and pause leave the first one’s alone', async () => {
    const tomas = await tokenOf('tomas@example.com');
    const mine = (await (await as(token, 'registerCaptureSource', { body: folder })).json()).source;
    await as(token, 'setCaptureSource', { params: { id: mine.id }, body: { state: 'on' } });
    const theirs = (await (await as(tomas, 'registerCaptureSource', { body: folder })).json()).source;
    expect(theirs.id).not.toBe(mine.id);
    expect(theirs.state).toBe('off');
    expect((await as(tomas, 'setCaptureSource', { params: { id: mine.id }, body: { state: 'off' } })).status).toBe(404);
    await as(tomas, 'pauseCapture', { body: { untilResumed: true } });
    const capture = await (await as(token, 'getCapture')).json();
    expect(capture.state).toBe('on');
    expect(capture.sources).toEqual([expect.objectContaining({ id: mine.id, state: 'on' })]);
    // Registering again from the same computer is the same source; from another, a new one.
    expect((await (await as(token, 'registerCaptureSource', { body: folder })).json()).source.id).toBe(mine.id);
    const elsewhere = { ...folder, deviceId: '0d3c1b2a-0000-4000-8000-000000000001' };
    expect((await (await as(token, 'registerCaptureSource', { body: elsewhere })).json()).source.id).not.toBe(mine.id);
  });

  const FILE = '00000000-0000-4000-8000-000000000901';
  const upload = (who: string) =>
    as(who, 'uploadSource', { body: { fileName: 'a.md', mimeType: 'text/markdown', contentBase64: 'IyBB', captureFile: FILE } });
  test.each([
    // what the service has of the file, how a rename and a removal of it are answered
    ['a file that is in', (who: string) => upload(who), { waiting: [], renamed: 1 }, { waiting: [], toCheck: 1 }],
    ['a file still on its way', (who: string) => as(who, 'createUpload', {
      body: { kind: 'file', fileName: 'a.md', contentType: 'text/markdown', bytes: 3, captureFile: FILE },
    }), { waiting: [FILE], renamed: 0 }, { waiting: [FILE], toCheck: 0 }],
    ['a file it never heard of', async () => undefined, { waiting: [], renamed: 0 }, { waiting: [], toCheck: 0 }],
    ['another person’s file', async () => upload(await tokenOf('tomas@example.com')), { waiting: [], renamed: 0 }, { waiting: [], toCheck: 0 }],
  ])('%s: renamed and removed answers', async (_, before, renamed, removed) => {
    await before(token);
    expect(await (await as(token, 'captureFilesRenamed', { body: { files: [{ file: FILE, name: 'b.md' }] } })).json()).toEqual(renamed);
    expect(await (await as(token, 'captureFilesRemoved', { body: { files: [FILE] } })).json()).toEqual(removed);
  });
});
