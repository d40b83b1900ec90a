// The loopback service's world kept in a file across a restart, as `make run` keeps it: a second
// start carries on where the first stopped. Without a file a service starts fresh.
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, expect, test } from 'vitest';
import { type FakeService, startFakeService } from '../../../tests/fake-service/service';
import { eventsOf, inspectJson, send } from './talk';

let folder = '';
let file = '';
let lines: string[] = [];
const running: FakeService[] = [];

beforeEach(() => {
  folder = mkdtempSync(join(tmpdir(), 'qv-world-'));
  file = join(folder, 'world.json');
  lines = [];
});
afterEach(async () => {
  await Promise.all(running.splice(0).map((service) => service.close()));
  rmSync(folder, { recursive: true, force: true });
});

/** A service keeping its world in `file`, or in no file (null). */
async function start(worldFile: string | null = file): Promise<FakeService> {
  const service = await startFakeService({ log: (line) => lines.push(line), worldFile: worldFile ?? undefined });
  running.push(service);
  return service;
}

async function stop(service: FakeService): Promise<void> {
  running.splice(running.indexOf(service), 1);
  await service.close();
}

/** A new account made with an e-mail code, as the sign-in screen makes one; gives its token. */
async function signUp(service: FakeService, email: string): Promise<string> {
  await send(service.apiUrl, 'sendSignInCode', { body: { email } });
  const code = /\d{6}/.exec(service.world.outbox.at(-1)?.body ?? '')?.[0];
  const answer = await send(service.apiUrl, 'verifySignInCode', { body: { email, code, name: 'Noor Haddad' } });
  expect(answer.status).toBe(200);
  return answer.headers.get('x-session-token') ?? '';
}

test('a restart keeps the accounts, their sessions, capture sources, notes and recordings', async () => {
  const first = await start();
  const token = await signUp(first, 'noor@example.com');
  const as = (name: Parameters<typeof send>[1], request: Parameters<typeof send>[2] = {}) =>
    send(first.apiUrl, name, { ...request, token }).then((answer) => answer.json());
  const { source } = await as('registerCaptureSource', { body: { kind: 'claude_code', key: 'claude_code', label: 'Claude Code', deviceId: 'laptop-0001' } });
  await as('setCaptureSource', { params: { id: source.id }, body: { state: 'on' } });
  const { memory } = await as('saveNote', { body: { text: 'The harbour office opens in May.' } });
  const { recording } = await as('startRecording', { body: { surface: 'desktop', title: 'Stand-up', consent: true, noticeSent: true } });
  await send(first.apiUrl, 'uploadRecordingChunk', {
    token, params: { id: recording.id, seq: 0 }, raw: new Uint8Array(2048), headers: { 'content-type': 'audio/aac' },
  });
  await stop(first);

  const second = await start();
  const again = (name: Parameters<typeof send>[1], request: Parameters<typeof send>[2] = {}) =>
    send(second.apiUrl, name, { ...request, token });
  const session = await again('getSession');
  expect(session.status).toBe(200);
  expect((await session.json()).user.email).toBe('noor@example.com');
  expect((await (await again('getCapture')).json()).sources).toEqual([expect.objectContaining({ id: source.id, state: 'on' })]);
  expect((await (await again('listMemories')).json()).memories.map((one: { id: string }) => one.id)).toEqual([memory.id]);
  const kept = await (await again('getRecording', { params: { id: recording.id } })).json();
  expect(kept.recording).toMatchObject({ id: recording.id, status: 'recording', chunksReceived: 1 });
  const next = await again('uploadRecordingChunk', {
    params: { id: recording.id, seq: 1 }, raw: new Uint8Array(2048), headers: { 'content-type': 'audio/aac' },
  });
  expect((await next.json()).received).toBe(2);
  expect(lines).toEqual([]);
});

test('the file is private to its owner and written whole', async () => {
  const service = await start();
  await signUp(service, 'noor@example.com');
  await stop(service);
  expect(statSync(file).mode & 0o777).toBe(0o600);
  expect(readdirSync(folder)).toEqual(['world.json']);
  expect(JSON.parse(readFileSync(file, 'utf8')).format).toBe(1);
});

test('reads that change nothing leave the file as it was', async () => {
  const first = await start();
  const token = await signUp(first, 'noor@example.com');
  await stop(first);
  const written = statSync(file).mtimeMs;
  const second = await start();
  for (const route of ['getSession', 'getToday', 'listMemories'] as const) {
    expect((await send(second.apiUrl, route, { token })).status).toBe(200);
  }
  await stop(second);
  expect(statSync(file).mtimeMs).toBe(written);
});

test('a recording being transcribed when the service stopped is finished after the restart', async () => {
  const first = await start();
  const token = await signUp(first, 'noor@example.com');
  await inspectJson(first.apiUrl, 'settings', { method: 'PATCH', body: JSON.stringify({ transcribeMs: 1500 }) });
  const { recording } = await (await send(first.apiUrl, 'startRecording', {
    token, body: { surface: 'desktop', title: 'Stand-up', consent: true, noticeSent: true },
  })).json();
  await send(first.apiUrl, 'uploadRecordingChunk', {
    token, params: { id: recording.id, seq: 0 }, raw: new Uint8Array(2048), headers: { 'content-type': 'audio/aac' },
  });
  await send(first.apiUrl, 'stopRecording', { token, params: { id: recording.id } });
  await stop(first);

  const second = await start();
  const events = await (await send(second.apiUrl, 'recordingEvents', { token, params: { id: recording.id } })).text();
  expect(eventsOf(events).map((data) => JSON.parse(data).status).at(-1)).toBe('done');
});

test.each([
  ['not JSON', '{"format": 1, "world": {'],
  ['of another format', '{"format": 99, "world": {}}'],
  ['of another shape', '{"format": 1, "world": {"people": {"maya": 1}}}'],
])('a kept world that is %s is set aside, and the service starts fresh and says so', async (_, text) => {
  writeFileSync(file, text);
  const service = await start();
  expect(service.world.people.map((person) => person.email)).toEqual(['maya@example.com', 'tomas@example.com']);
  expect(lines).toEqual([expect.stringMatching(/^the world kept in .*world\.json could not be read \(.+\); it is set aside as .*world\.json\.damaged/)]);
  expect(readFileSync(`${file}.damaged`, 'utf8')).toBe(text);
  await signUp(service, 'noor@example.com');
  await stop(service);
  expect(JSON.parse(readFileSync(file, 'utf8')).format).toBe(1);
});

test('a service started without a file keeps nothing and starts fresh', async () => {
  const kept = await start();
  await signUp(kept, 'noor@example.com');
  await stop(kept);
  const fresh = await start(null);
  expect(fresh.world.people.map((person) => person.email)).toEqual(['maya@example.com', 'tomas@example.com']);
  await signUp(fresh, 'sam@example.com');
  await stop(fresh);
  expect(readdirSync(folder)).toEqual(['world.json']);
  const again = await start();
  expect(again.world.people.map((person) => person.email)).toContain('noor@example.com');
  expect(again.world.people.map((person) => person.email)).not.toContain('sam@example.com');
});
