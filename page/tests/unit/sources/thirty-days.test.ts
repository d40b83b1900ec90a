// The 30-day read over a faked desktop program, with small stand-ins for the tools' listings,
// their savers and their consent, and a page storage that outlives each object as it does a
// restart.
import { afterEach, expect, test, vi } from 'vitest';
import { desktopSettings } from '../desktop-records';
import { MemoryStore } from '../memory-store';
import type { Consent } from '../../../src/sources/capture-sync';
import { fakeNative } from '../fake-native';
import { makeNative } from '../../../src/bridge/native';
import type { FileInfo, ReaderStatus, SourceRecord } from '../../../src/bridge/records';
import type { ReadingService } from '../../../src/sources/reader/service';
import {
  ENDED_BODY, ENDED_TITLE, HISTORY_KEY, type CaptureResult, type HistoryRecord, ThirtyDayRead, type ThirtyDayTool,
  thirtyDayProgress,
} from '../../../src/sources/reader/thirty-days';

afterEach(() => vi.restoreAllMocks());

const DAY = 86_400_000;
const NOW = Date.UTC(2026, 11, 16, 12);
const FROM = new Date(NOW - 30 * DAY).toISOString();
const ACCOUNT = '3f2a9c1d7e6b5a40';
const READY: ReaderStatus = { kind: 'ready', agent: 'claude_code', version: '2.1.332', agents: [] };
const ANSWER = { saved: 2, toCheck: 1, message: 'Saved.', stopped: null };

const source = (change: Partial<SourceRecord> = {}): SourceRecord => ({
  state: 'on', agreedAt: FROM, pausedUntil: null, toReview: false, account: ACCOUNT, floor: null,
  historyFrom: FROM, historyEnded: null, ...change,
});

/** Sessions of a tool, each a day older than the one before, the newest a day old. */
const sessions = (tool: string, n: number, from = 1): FileInfo[] =>
  Array.from({ length: n }, (_, i) => ({ path: `/home/maya/.${tool}/s${from + i}.jsonl`, size: 10, modifiedMs: NOW - (from + i) * DAY }));

interface FakeTool {
  entry: ThirtyDayTool;
  files: FileInfo[];
  gate: Consent;
  waitingReason: string | null;
}

function rig() {
  const native = fakeNative('main');
  let sources: Record<string, SourceRecord> = {};
  const notices: unknown[] = [];
  native.handle('settings_get', () => desktopSettings({ sources }));
  native.handle('plugin:notification|is_permission_granted', () => true);
  native.handle('plugin:notification|notify', (args) => void notices.push(args));
  const bridge = makeNative(native.transport, {
    userAgent: () => 'Linux', notificationPermission: () => null, requestNotificationPermission: async () => 'denied',
  });
  const store = new MemoryStore();
  const captured: string[] = [];
  let status: ReaderStatus = READY;
  /** What each capture answers; the default is the service's answer. */
  let answer: (path: string) => Promise<CaptureResult> = async () => ANSWER;
  const tools = new Map<string, FakeTool>();
  for (const key of ['codex', 'claude_code', 'cursor', 'antigravity'] as const) {
    const fake: FakeTool = {
      files: [], gate: { client: {} as never }, waitingReason: null,
      entry: {
        key,
        tool: {
          app: key,
          list: vi.fn(async () => fake.files),
          owns: (event) => event.kind === key && event.root === '' && event.path.endsWith('.jsonl'),
        },
        capture: {
          capture: async (path) => {
            captured.push(path);
            return answer(path);
          },
          waiting: () => (fake.waitingReason === null ? null : { reason: fake.waitingReason }),
        },
        consent: { gate: async () => fake.gate },
      },
    };
    tools.set(key, fake);
  }
  const service = { status: async () => status } as ReadingService;
  let account: string | null = ACCOUNT;
  const rig = {
    native, store, captured, notices, tools: (key: string) => tools.get(key)!,
    set sources(value: Record<string, SourceRecord>) { sources = value; },
    set status(value: ReaderStatus) { status = value; },
    set answer(value: (path: string) => Promise<CaptureResult>) { answer = value; },
    set account(value: string | null) { account = value; },
    /** A new object over the same storage, as after a restart. */
    make: (reading: () => Promise<ReadingService | null> = async () => service) =>
      new ThirtyDayRead(bridge, [...tools.values()].map((t) => t.entry), store, reading, () => account),
    record: () => JSON.parse(store.getItem(HISTORY_KEY) ?? 'null') as HistoryRecord | null,
  };
  return rig;
}

test('six sessions are read newest first, and after a restart the ones done are skipped', async () => {
  const r = rig();
  const claude = r.tools('claude_code');
  const six = sessions('claude', 6);
  claude.files = [six[3]!, six[0]!, six[5]!, six[1]!, six[4]!, six[2]!, ...sessions('claude', 1, 31),
    { path: '/home/maya/.claude/s9.txt', size: 1, modifiedMs: NOW }];
  r.sources = { claude_code: source() };
  const first = r.make();
  r.answer = async () => {
    if (r.captured.length < 4) return ANSWER;
    first.stop();
    return null;
  };
  await first.run();
  expect(r.record()?.planned.map((s) => s.path)).toEqual(six.map((s) => s.path));
  expect(r.record()?.done).toEqual(six.slice(0, 3).map((s) => s.path));
  expect(claude.entry.tool.list).toHaveBeenCalledWith(expect.anything(), Date.parse(FROM));
  expect(thirtyDayProgress(r.store, ACCOUNT)).toEqual({ state: 'reading', done: 3, total: 6, saved: 9 });

  r.answer = async () => ANSWER;
  await r.make().run();
  expect(r.captured).toEqual([...six.slice(0, 4), ...six.slice(3)].map((s) => s.path));
  expect(claude.entry.tool.list).toHaveBeenCalledTimes(1);
  expect(thirtyDayProgress(r.store, ACCOUNT)).toEqual({ state: 'finished', total: 6, saved: 18 });
  expect(thirtyDayProgress(r.store, 'another1account2')).toBeNull();
});

test('the memory limit on the second session stops the read with the rest unread', async () => {
  const r = rig();
  r.tools('claude_code').files = sessions('claude', 6);
  r.sources = { claude_code: source() };
  r.answer = async () => (r.captured.length === 2 ? { ...ANSWER, stopped: 'memory_limit' } : ANSWER);
  await r.make().run();
  expect(r.record()).toMatchObject({ state: 'limit', done: [sessions('claude', 1)[0]!.path] });
  expect(thirtyDayProgress(r.store, ACCOUNT)).toEqual({ state: 'limit', saved: 6, unread: 5 });
  await r.make().run();
  expect(r.captured).toHaveLength(2);
});

test('without any coding assistant at most 20 sessions are sent, counted over restarts', async () => {
  const r = rig();
  r.status = { kind: 'none', reason: 'No coding assistant is installed', agents: [
    { agent: 'claude_code', state: 'not_installed', detail: '' }, { agent: 'codex', state: 'not_verified', detail: '' },
  ] };
  r.tools('claude_code').files = sessions('claude', 5);
  r.sources = { claude_code: source() };
  await r.make().run();
  expect(r.record()).toMatchObject({ state: 'finished', cloudSent: 5 });

  r.tools('cursor').files = sessions('cursor', 30, 2);
  r.sources = { claude_code: source(), cursor: source() };
  await r.make().run();
  expect(r.captured).toHaveLength(20);
  expect(r.captured.slice(5)).toEqual(sessions('cursor', 15, 2).map((s) => s.path));
  expect(r.record()).toMatchObject({ state: 'finished', cloudSent: 20 });
});

test('an assistant at a version that is refused makes the read wait, and nothing is sent', async () => {
  const r = rig();
  const reason = 'Claude Code is at version 2.1.348, and only 2.1.332 has been tested as a reader';
  r.status = { kind: 'none', reason, agents: [{ agent: 'claude_code', state: 'refused_version', detail: reason }] };
  r.tools('claude_code').files = sessions('claude', 3);
  r.sources = { claude_code: source() };
  await r.make().run();
  expect(r.captured).toEqual([]);
  expect(thirtyDayProgress(r.store, ACCOUNT)).toEqual({ state: 'waiting', reason, saved: 0 });

  r.status = READY;
  await r.make().run();
  expect(r.captured).toHaveLength(3);
});

test('a session held back by its saver makes the read wait with the saver’s reason', async () => {
  const r = rig();
  r.tools('claude_code').files = sessions('claude', 3);
  r.tools('claude_code').waitingReason = 'Claude Code must be connected again.';
  r.sources = { claude_code: source() };
  r.answer = async () => (r.captured.length === 2 ? 'waiting' : ANSWER);
  await r.make().run();
  expect(r.record()).toMatchObject({ state: 'waiting', reason: 'Claude Code must be connected again.' });
  expect(r.record()?.done).toHaveLength(1);
});

test('a session failing three times is given up and the read goes on; an unreadable one at once', async () => {
  const r = rig();
  const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  const [bad, unreadable, good] = sessions('claude', 3);
  r.tools('claude_code').files = [bad!, unreadable!, good!];
  r.sources = { claude_code: source() };
  r.answer = async (path) => {
    if (path === bad!.path) throw new Error('the service is away');
    return path === unreadable!.path ? 'unreadable' : ANSWER;
  };
  await r.make().run();
  expect(r.captured).toEqual([bad!.path, bad!.path, bad!.path, unreadable!.path, good!.path]);
  expect(r.record()).toMatchObject({ state: 'finished', gaveUp: [bad!.path, unreadable!.path], done: [good!.path] });
  expect(errors.mock.calls.map((call) => call[0])).toEqual([
    'A past session could not be saved (try 1 of 3)',
    'A past session could not be saved (try 2 of 3)',
    'A past session could not be saved (try 3 of 3)',
    'A past claude_code session could not be read, so nothing was saved from it',
    'The 30-day read gave up on 2 session(s) that could not be saved',
  ]);
});

test('a sign-out that ended every read is told once', async () => {
  const r = rig();
  r.tools('claude_code').files = sessions('claude', 2);
  r.sources = { claude_code: source() };
  r.answer = async () => null;
  await r.make().run();
  r.sources = { claude_code: source({ state: 'off', historyFrom: null, historyEnded: new Date(NOW).toISOString() }) };
  await r.make().run();
  await r.make().run();
  expect(r.notices).toEqual([{ title: ENDED_TITLE, body: ENDED_BODY }]);
  expect(r.record()).toMatchObject({ state: 'ended', told: true });
  expect(thirtyDayProgress(r.store, ACCOUNT)).toEqual({ state: 'ended', saved: 0 });
});

test('turning Cursor on after Claude Code’s read finished plans only Cursor and keeps what was done', async () => {
  const r = rig();
  r.tools('claude_code').files = sessions('claude', 2, 3);
  r.sources = { claude_code: source() };
  await r.make().run();
  r.tools('cursor').files = sessions('cursor', 2);
  r.sources = { claude_code: source(), cursor: source() };
  await r.make().run();
  expect(r.tools('claude_code').entry.tool.list).toHaveBeenCalledTimes(1);
  expect(r.captured).toEqual([...sessions('claude', 2, 3), ...sessions('cursor', 2)].map((s) => s.path));
  expect(r.record()?.planned.map((s) => s.path)).toEqual(
    [...sessions('cursor', 2), ...sessions('claude', 2, 3)].map((s) => s.path));
  expect(r.record()).toMatchObject({ state: 'finished', from: { claude_code: FROM, cursor: FROM } });
});

test('a source whose consent gives nothing now is planned again at the next pass', async () => {
  const r = rig();
  r.tools('claude_code').files = sessions('claude', 2);
  r.tools('claude_code').gate = 'hold';
  r.sources = { claude_code: source() };
  await r.make().run();
  expect(r.record()).toMatchObject({ from: {}, planned: [] });
  expect(r.captured).toEqual([]);
  r.tools('claude_code').gate = { client: {} as never };
  await r.make().run();
  expect(r.captured).toHaveLength(2);
});

test.each([
  ['of another account', JSON.stringify({
    account: 'another1account2', from: { claude_code: FROM }, planned: [], done: sessions('claude', 2).map((s) => s.path),
    gaveUp: [], saved: 4, cloudSent: 0, state: 'finished', reason: null, told: false,
  }), null],
  ['that is not JSON', '{"account":', 'Quillon could not read where the 30-day read got to, and starts it again'],
  ['of another form', JSON.stringify({ account: ACCOUNT, state: 'sleeping' }),
    'Quillon found a record of the 30-day read it does not understand, and starts it again'],
])('a record %s is set aside for a fresh one', async (_, stored, said) => {
  const r = rig();
  const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  r.store.setItem(HISTORY_KEY, stored);
  r.tools('claude_code').files = sessions('claude', 2);
  r.sources = { claude_code: source(), cursor: source({ account: 'another1account2' }) };
  await r.make().run();
  expect(r.captured).toHaveLength(2);
  expect(r.record()).toMatchObject({ account: ACCOUNT, state: 'finished', saved: 6, from: { claude_code: FROM } });
  expect(errors.mock.calls[0]?.[0]).toBe(said ?? undefined);
});

test('a read from an older record keeps the fields it lacked at their starting values', async () => {
  const r = rig();
  r.store.setItem(HISTORY_KEY, JSON.stringify({
    account: ACCOUNT, from: {}, planned: null, done: [], saved: 0, state: 'reading', reason: null, told: false,
  }));
  r.tools('claude_code').files = sessions('claude', 1);
  r.sources = { claude_code: source() };
  await r.make().run();
  expect(r.record()).toMatchObject({ gaveUp: [], cloudSent: 0, state: 'finished' });
});

test('runs asked during a pass give exactly one more pass, and none after a stop', async () => {
  const r = rig();
  r.sources = { claude_code: source() };
  let release = () => {};
  const held = new Promise<void>((resolve) => { release = resolve; });
  const service = { status: async () => READY } as ReadingService;
  const reading = vi.fn(async () => {
    if (reading.mock.calls.length === 1) await held;
    return service;
  });
  const read = r.make(reading);
  const first = read.run();
  expect(read.run()).toBe(first);
  void read.run();
  release();
  await first;
  await vi.waitFor(() => expect(r.record()?.state).toBe('finished'));
  await vi.waitFor(() => expect(reading).toHaveBeenCalledTimes(2));
  await read.run();
  expect(reading).toHaveBeenCalledTimes(3);
  read.stop();
  await read.run();
  expect(reading).toHaveBeenCalledTimes(3);
});

test('without a reading service or a signed-in account nothing is read', async () => {
  const r = rig();
  r.tools('claude_code').files = sessions('claude', 1);
  r.sources = { claude_code: source() };
  await r.make(async () => null).run();
  r.account = null;
  await r.make().run();
  expect(r.captured).toEqual([]);
  expect(r.record()).toBeNull();
});
