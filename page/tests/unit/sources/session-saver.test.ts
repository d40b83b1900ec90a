// The session saver over a faked desktop program holding the transcripts, the real API client
// against the loopback service, and small stand-ins for the source's consent and the reading
// service; the page storage outlives each saver as it does a restart.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { useLoopback } from '../loopback';
import { MemoryStore } from '../memory-store';
import type { ApiClient } from '../../../src/api/client';
import { fakeNative } from '../fake-native';
import { makeNative } from '../../../src/bridge/native';
import type { ReaderStatus } from '../../../src/bridge/records';
import type { Consent, SourceConsent } from '../../../src/sources/capture-sync';
import { base64Of } from '../../../src/kit/base64';
import { ReaderError } from '../../../src/sources/reader/client';
import type { ReadingService } from '../../../src/sources/reader/service';
import { claudeSessionReader } from '../../../src/sources/sessions/readers';
import {
  CodexSessionSaver, QUIET_MS, SessionSaver, batches, type SaveAnswer,
} from '../../../src/sources/sessions/saver';
import type { Turn } from '../../../src/sources/sessions/transcript';

const loopback = useLoopback();
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const NOW = Date.UTC(2026, 2, 1, 12);
const MINUTE = 60_000;
const SOURCE_ID = '6f1c2a9e-4b3d-4e5f-8a7b-1c2d3e4f5a6b';
const DIR = '/home/maya/.claude/projects/-home-maya-shop';
const READY: ReaderStatus = { kind: 'ready', agent: 'claude_code', version: '2.1.348', agents: [] };
const REFUSED: ReaderStatus = {
  kind: 'none', reason: 'Claude Code 3.0 is newer than Quillon knows.',
  agents: [{ agent: 'claude_code', state: 'refused_version', detail: '3.0.0' }],
};

interface Sent {
  route: 'captureSession' | 'saveSessionItems';
  body: {
    transcript: Turn[];
    turns?: { from: number; to: number };
    session: { turns: { from: number; to: number } };
    [member: string]: unknown;
  };
}

/** Claude Code lines: each turn a user or assistant message, a second apart. */
function transcript(ref: string, roles: string, length = 5): string {
  return [...roles].map((letter, i) => JSON.stringify({
    type: letter === 'u' ? 'user' : 'assistant',
    sessionId: ref,
    cwd: '/home/maya/shop',
    timestamp: new Date(NOW - 3_600_000 + i * 1000).toISOString(),
    message: { content: letter === 't' ? [{ type: 'tool_use', name: 'Read', input: {} }] : `${letter}${i} `.padEnd(length, '.') },
  })).join('\n');
}

function rig(options: { gate?: () => Consent; reading?: ReadingService | null } = {}) {
  const native = fakeNative('main');
  const files = new Map<string, { text: string; modifiedMs: number }>();
  const notices: { title: string; body: string }[] = [];
  native.handle('read_file', (args) => {
    const file = files.get(String(args.path));
    if (!file) throw new Error(`No such file: ${String(args.path)}`);
    return base64Of(new TextEncoder().encode(file.text));
  });
  native.handle('session_files', () => [...files].map(([path, file]) => ({ path, size: file.text.length, modifiedMs: file.modifiedMs })));
  native.handle('codex_sessions', () => ({ dir: '/home/maya/.codex/sessions', files: [] }));
  native.handle('plugin:notification|is_permission_granted', () => true);
  native.handle('plugin:notification|notify', (args) => void notices.push(args as never));
  const bridge = makeNative(native.transport, {
    userAgent: () => 'Linux', notificationPermission: () => null, requestNotificationPermission: async () => 'granted',
  });
  const store = new MemoryStore();
  let client: ApiClient | undefined;
  const consent: SourceConsent = {
    gate: async () => options.gate?.() ?? { client: client ??= await loopback.signedInClient() },
    agreedAt: async () => NOW - 60 * MINUTE,
    refused: () => null,
    sourceId: () => SOURCE_ID,
  };
  const reading = () => options.reading ?? null;
  const saver = (clock = () => NOW) => new SessionSaver(bridge, claudeSessionReader, consent, store, clock, QUIET_MS, reading);
  return {
    native, bridge, files, notices, store, consent, saver,
    codex: () => new CodexSessionSaver(bridge, consent, store, () => NOW, QUIET_MS, reading),
    write: (name: string, text: string, modifiedMs = NOW - 20 * MINUTE) => {
      const path = `${DIR}/${name}.jsonl`;
      files.set(path, { text, modifiedMs });
      return path;
    },
    sent: async (): Promise<Sent[]> =>
      ((await loopback.steer('coding-sessions', undefined, 'GET')) as { received: Sent[] }).received,
    counts: () => JSON.parse(store.getItem('qv.desktop.claude_code.sent') ?? 'null') as unknown,
  };
}

function reading(change: Partial<ReadingService> = {}): ReadingService {
  return {
    status: async () => READY,
    recheck: async () => READY,
    read: async () => [],
    instructions: async () => ({ version: '1', instructions: 'Find memories.', schema: { type: 'object' } }),
    prompt: ({ text }) => text,
    project: async () => ({ key: 'a'.repeat(64), label: 'shop' }),
    computerFor: async () => 'computer-1',
    ...change,
  };
}

const ranges = (sent: Sent[]) => sent.map(({ body }) => body.turns);

describe('sending what is new', () => {
  test('the new turns of a session go, and only while the person said something new', async () => {
    const r = rig();
    const path = r.write('s1', transcript('s-1', 'ua'));
    const saver = r.saver();
    expect(await saver.capture(path)).toMatchObject({ saved: 1, toCheck: 0 });
    r.write('s1', transcript('s-1', 'uatt'));
    expect(await saver.capture(path)).toBeNull();
    expect(r.counts()).toEqual({ 's-1': 2 });
    r.write('s1', transcript('s-1', 'uattua'));
    await saver.capture(path);

    const sent = await r.sent();
    expect(sent.map(({ body }) => body.transcript.map((turn: Turn) => turn.role).join(' '))).toEqual([
      'user assistant', 'tool tool user assistant',
    ]);
    expect(sent[0]?.body).toEqual({
      app: 'claude_code', sessionRef: 's-1', title: 'u0 ..', endedAt: '2026-03-01T11:00:01.000Z', transcript: expect.any(Array),
    });
    expect(r.counts()).toEqual({ 's-1': 6 });
  });

  test.each([
    ['a file of other lines is unreadable', 'not a transcript', 'unreadable'],
    ['an empty file is nothing', ' \n\n', null],
  ])('%s', async (_name, text, result) => {
    const r = rig();
    expect(await r.saver().capture(r.write('s', text))).toBe(result);
  });

  test('450 new turns go as 200, 200 and 50, each with its range; the sent count follows the service', async () => {
    const r = rig({ reading: reading({ computerFor: async () => null }) });
    const path = r.write('long', transcript('long', 'ua'.repeat(225)));
    const total = await r.saver().capture(path);
    const sent = await r.sent();
    expect(sent.map(({ route, body }) => [route, body.transcript.length])).toEqual([
      ['captureSession', 200], ['captureSession', 200], ['captureSession', 50],
    ]);
    expect(ranges(sent)).toEqual([{ from: 0, to: 200 }, { from: 200, to: 400 }, { from: 400, to: 450 }]);
    expect(sent[0]?.body).toMatchObject({ project: { label: 'shop' }, startedAt: expect.any(String) });
    expect(sent[0]?.body).not.toHaveProperty('computerId');
    expect(total).toMatchObject({ saved: 225 });
    expect(r.counts()).toEqual({ long: 450 });
  });

  test('"memory_limit" after the batch ending at 400, with 350 taken, stores 350 and sends no more', async () => {
    const r = rig({ reading: reading({ computerFor: async () => null }) });
    await loopback.steer('script', { route: 'captureSession' });
    await loopback.steer('script', {
      route: 'captureSession', body: { saved: 3, toCheck: 1, message: 'Full.', turnsTaken: 350, stopped: 'memory_limit' },
    });
    const total = await r.saver().capture(r.write('long', transcript('long', 'ua'.repeat(225))));
    expect(ranges(await r.sent())).toEqual([{ from: 0, to: 200 }]);
    expect((await loopback.requests()).filter((request) => request.route === 'captureSession')).toHaveLength(2);
    expect(total).toMatchObject({ saved: 103, toCheck: 1, stopped: 'memory_limit' });
    expect(r.counts()).toEqual({ long: 350 });
  });

  test.each([
    [[5, 5, 5], [3]],
    [[200_000], [1]],
    [[10, 200_000, 10], [1, 1, 1]],
    [[100_000, 50_000, 1], [2, 1]],
    [Array<number>(401).fill(1), [200, 200, 1]],
  ])('turns of %j characters go in batches of %j turns', (sizes, want) => {
    const turns = sizes.map((n): Turn => ({ role: 'user', text: 'x'.repeat(n), at: '' }));
    expect(batches(turns).map((batch) => batch.length)).toEqual(want);
  });
});

describe('the local reader', () => {
  test('its memories go instead of the transcript, after asking what the service holds', async () => {
    const memory = { kind: 'fact', text: 'The shop runs on Postgres.', entities: [], due: null, due_precision: null, at: null, quote: 'u0' };
    const read = vi.fn(async () => [memory]);
    const r = rig({ reading: reading({ read }) });
    await r.saver().capture(r.write('s', transcript('s', 'uau')));
    const sent = await r.sent();
    expect(sent.map(({ route, body }) => [route, body.session.turns])).toEqual([
      ['saveSessionItems', { from: 0, to: 0 }], ['saveSessionItems', { from: 0, to: 3 }],
    ]);
    expect(sent[1]?.body).toMatchObject({
      app: 'claude_code', sourceId: SOURCE_ID, computerId: 'computer-1', project: { label: 'shop' },
      stated: [{ text: 'The shop runs on Postgres.' }], guessed: [],
    });
    expect(read).toHaveBeenCalledTimes(2);
    expect(r.counts()).toEqual({ s: 3 });
  });

  test('a refused version holds sessions with its reason until a recheck finds it ready', async () => {
    let status: ReaderStatus = REFUSED;
    const r = rig({ reading: reading({ status: async () => status, recheck: async () => status }) });
    const saver = r.saver();
    const paths = ['a', 'b'].map((name) => r.write(name, transcript(name, 'ua')));
    for (const path of paths) expect(await saver.capture(path)).toBe('waiting');
    expect(saver.waiting()).toEqual({ reason: REFUSED.reason, paths });
    await saver.recheck();
    expect(await r.sent()).toEqual([]);

    status = READY;
    await saver.recheck();
    expect((await r.sent()).filter(({ body }) => body.session.turns.to > 0)).toHaveLength(2);
    expect(saver.waiting()).toBeNull();
    expect(r.store.getItem('qv.desktop.claude_code.sent.waiting')).toBe('null');
  });

  test('a reading the reader cannot do holds the session until a recheck', async () => {
    const read = vi.fn(async (): Promise<never> => {
      throw new ReaderError('tools_not_off', 'Claude Code would not run without its tools.', 'claude_code');
    });
    const r = rig({ reading: reading({ read }) });
    const saver = r.saver();
    const path = r.write('s', transcript('s', 'ua'));
    expect(await saver.capture(path)).toBe('waiting');
    expect(await saver.capture(r.write('t', transcript('t', 'ua')))).toBe('waiting');
    expect(read).toHaveBeenCalledTimes(1);
    expect(saver.waiting()?.reason).toBe('Claude Code would not run without its tools.');
  });

  test('the 501st waiting session pushes out the oldest; one that waits again keeps its place', async () => {
    const r = rig({ reading: reading({ status: async () => REFUSED }) });
    const saver = r.saver();
    for (let i = 0; i < 500; i++) await saver.capture(`${DIR}/${i}.jsonl`);
    await saver.capture(`${DIR}/3.jsonl`);
    expect(saver.waiting()?.paths.indexOf(`${DIR}/3.jsonl`)).toBe(3);
    await saver.capture(`${DIR}/new.jsonl`);
    const paths = saver.waiting()!.paths;
    expect([paths.length, paths[0], paths.at(-1)]).toEqual([500, `${DIR}/1.jsonl`, `${DIR}/new.jsonl`]);
    expect(r.saver().waiting()?.paths).toEqual(paths);
  });
});

describe('refusals', () => {
  test('a tool to connect again is told once, and its sessions wait', async () => {
    const r = rig();
    await loopback.steer('script', {
      route: 'captureSession', status: 409, times: 3,
      body: { error: 'desktop_connection_missing', message: 'Codex is not connected on this computer.' },
    });
    const saver = r.codex();
    const paths = ['a', 'b', 'c'].map((id) => {
      const path = `/home/maya/.codex/sessions/2026/03/01/${id}.jsonl`;
      r.files.set(path, { modifiedMs: NOW, text: [
        { type: 'session_meta', timestamp: '2026-03-01T10:00:00Z', payload: { id } },
        { type: 'response_item', payload: { type: 'message', role: 'user', content: [{ type: 'input_text', text: 'Hi' }] } },
      ].map((line) => JSON.stringify(line)).join('\n') });
      return path;
    });
    for (const path of paths) expect(await saver.capture(path)).toBe('waiting');
    expect(r.notices).toEqual([{ title: 'Connect Codex again', body: 'Codex is not connected on this computer.' }]);
    expect(saver.waiting()).toEqual({ reason: 'Codex is not connected on this computer.', paths });
  });

  test('no consent, nothing read; another error goes up and the count stays', async () => {
    let gate: Consent = 'hold';
    const r = rig({ gate: () => gate });
    const path = r.write('s', transcript('s', 'ua'));
    expect(await r.saver().capture(path)).toBeNull();
    expect(r.native.calls.filter((call) => call.cmd === 'read_file')).toHaveLength(0);
    gate = { client: await loopback.signedInClient() };
    await loopback.steer('script', { route: 'captureSession', status: 500 });
    await expect(r.saver().capture(path)).rejects.toMatchObject({ status: 500 });
    expect(r.counts()).toBeNull();
  });
});

describe('quiet time', () => {
  /** A saver whose captures are written down instead of sent. */
  function timed() {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let now = NOW;
    // Nothing is sent, so the consent needs no real client.
    const r = rig({ gate: () => ({ client: {} as ApiClient }) });
    const saver = r.saver(() => now);
    const captured: [string, number][] = [];
    vi.spyOn(saver, 'capture').mockImplementation(async (path, end) => {
      captured.push([path, end!]);
      return null as SaveAnswer | null;
    });
    const pass = async (ms: number) => {
      now += ms;
      await vi.advanceTimersByTimeAsync(ms);
    };
    return { ...r, saver, captured, pass };
  }

  test('a transcript 4 minutes old is sent 6 minutes later; one older at once; one before the agreement never', async () => {
    const t = timed();
    const fresh = t.write('fresh', 'x', NOW - 4 * MINUTE);
    const quiet = t.write('quiet', 'x', NOW - 11 * MINUTE);
    t.write('before', 'x', NOW - 61 * MINUTE);
    await t.saver.scan();
    expect(t.captured).toEqual([[quiet, NOW - 11 * MINUTE]]);
    await t.pass(6 * MINUTE - 1);
    expect(t.captured).toHaveLength(1);
    await t.pass(1);
    expect(t.captured).toEqual([[quiet, NOW - 11 * MINUTE], [fresh, NOW - 4 * MINUTE]]);
  });

  test('each change starts the ten minutes again, and the end is the last change', async () => {
    const t = timed();
    const path = `${DIR}/s.jsonl`;
    t.saver.onEvent({ kind: 'claude_code', path });
    await t.pass(9 * MINUTE);
    t.saver.onEvent({ kind: 'claude_code', path });
    const last = NOW + 9 * MINUTE;
    t.saver.onEvent({ kind: 'claude_code', path: `${DIR}/s/subagents/a.jsonl` });
    t.saver.onEvent({ kind: 'cursor', path });
    await t.pass(10 * MINUTE - 1);
    expect(t.captured).toEqual([]);
    await t.pass(1);
    expect(t.captured).toEqual([[path, last]]);
  });

  test('stopping ends the timers and every later call', async () => {
    const t = timed();
    t.saver.onEvent({ kind: 'claude_code', path: `${DIR}/s.jsonl` });
    t.saver.stop();
    t.saver.onEvent({ kind: 'claude_code', path: `${DIR}/t.jsonl` });
    await t.pass(QUIET_MS * 2);
    expect(t.captured).toEqual([]);
    vi.mocked(t.saver.capture).mockRestore();
    expect(await t.saver.capture(`${DIR}/s.jsonl`)).toBeNull();
  });
});

test('sends of one path run one after the other', async () => {
  const r = rig();
  const path = r.write('s', transcript('s', 'ua'));
  const saver = r.saver();
  let reading = 0;
  let most = 0;
  r.native.handle('read_file', async () => {
    most = Math.max(most, ++reading);
    await new Promise((resolve) => setTimeout(resolve, 5));
    reading -= 1;
    return base64Of(new TextEncoder().encode(r.files.get(path)!.text));
  });
  const results = await Promise.all([saver.capture(path), saver.capture(path), saver.capture(path)]);
  expect(most).toBe(1);
  expect(results.map((result) => result === null)).toEqual([false, true, true]);
  expect(await r.sent()).toHaveLength(1);
});
