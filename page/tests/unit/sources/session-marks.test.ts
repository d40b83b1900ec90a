// The session-mark runner over a faked desktop program holding the marks, with stand-in savers
// and consents for the two tools whose hooks leave marks.
import { afterEach, expect, test, vi } from 'vitest';
import { MemoryStore } from '../memory-store';
import { fakeNative } from '../fake-native';
import { makeNative } from '../../../src/bridge/native';
import type { SessionMark } from '../../../src/bridge/records';
import type { Consent } from '../../../src/sources/capture-sync';
import {
  type MarkTool, SessionMarkRunner, UNREADABLE_KEY,
} from '../../../src/sources/sessions/mark-runner';
import type { CaptureResult } from '../../../src/sources/sessions/saver';

afterEach(() => vi.restoreAllMocks());

const ANSWER = { saved: 1, toCheck: 0, message: 'Saved.' };

const mark = (id: string, tool = 'claude_code', transcriptPath = `/t/${id}.jsonl`): SessionMark =>
  ({ id, tool, sessionId: id, transcriptPath, endedMs: 1_700_000_000_000 });

function rig(marks: SessionMark[]) {
  const native = fakeNative('main');
  let held: (() => void) | null = null;
  const notices: unknown[] = [];
  native.handle('session_marks', async () => {
    if (held) await new Promise<void>((resolve) => { held = resolve; });
    return [...marks];
  });
  native.handle('session_mark_done', (args) => {
    marks.splice(marks.findIndex((m) => m.id === args.id), 1);
    return null;
  });
  native.handle('plugin:notification|is_permission_granted', () => true);
  native.handle('plugin:notification|notify', (args) => void notices.push(args));
  const bridge = makeNative(native.transport, {
    userAgent: () => 'Linux', notificationPermission: () => null, requestNotificationPermission: async () => 'granted',
  });
  const store = new MemoryStore();
  const gates: Record<string, Consent[]> = {};
  const results: Record<string, (path: string) => Promise<CaptureResult>> = {};
  const captured: [string, number | undefined][] = [];
  const tool = (key: string, name: string): MarkTool => ({
    name,
    saver: {
      capture: async (path, end) => {
        captured.push([path, end]);
        return (results[path] ?? (async () => ANSWER))(path);
      },
    },
    // The gates given in turn; the last one stays.
    consent: { gate: async () => (gates[key]!.length > 1 ? gates[key]!.shift()! : gates[key]![0]!) },
  });
  gates.claude_code = [{ client: {} as never }];
  gates.cursor = [{ client: {} as never }];
  const tools = new Map([['claude_code', tool('claude_code', 'Claude Code')], ['cursor', tool('cursor', 'Cursor')]]);
  const runner = () => new SessionMarkRunner(bridge, tools, store);
  return {
    native, marks, notices, store, gates, results, captured, runner,
    passes: () => native.calls.filter((call) => call.cmd === 'session_marks').length,
    /** The next "session_marks" answers only when `release` is called. */
    hold: () => {
      held = () => {};
      return () => {
        const release = held;
        held = null;
        release?.();
      };
    },
  };
}

test('each mark of the two tools is saved at its end time and then done; Codex and Antigravity marks are left alone', async () => {
  const r = rig([mark('a'), mark('x', 'codex'), mark('b', 'cursor'), mark('y', 'antigravity')]);
  await r.runner().run();
  expect(r.captured).toEqual([['/t/a.jsonl', 1_700_000_000_000], ['/t/b.jsonl', 1_700_000_000_000]]);
  expect(r.marks.map((m) => m.id)).toEqual(['x', 'y']);
});

test('three runs asked during a pass give exactly one more pass', async () => {
  const r = rig([mark('a')]);
  const runner = r.runner();
  const release = r.hold();
  const first = runner.run();
  await vi.waitFor(() => expect(r.passes()).toBe(1));
  const during = [runner.run(), runner.run(), runner.run()];
  release();
  await Promise.all([first, ...during]);
  await vi.waitFor(() => expect(r.passes()).toBe(2));
  await new Promise((resolve) => setTimeout(resolve, 20));
  expect(r.passes()).toBe(2);
});

test.each<[string, Consent[], CaptureResult, boolean]>([
  ['a source turned off: done without reading', ['drop'], ANSWER, true],
  ['a paused source: left for later', ['hold'], ANSWER, false],
  ['a session held back by the saver: left for later', [{ client: {} as never }], 'waiting', false],
  ['nothing new: done', [{ client: {} as never }], null, true],
  ['nothing sent and the source paused meanwhile: left for later', [{ client: {} as never }, 'hold'], null, false],
])('%s', async (_name, gates, result, done) => {
  const r = rig([mark('a')]);
  const reads = gates[0] === 'drop' || gates[0] === 'hold' ? 0 : 1;
  r.gates.claude_code = gates;
  r.results['/t/a.jsonl'] = async () => result;
  await r.runner().run();
  expect(r.marks.length === 0).toBe(done);
  expect(r.captured.length).toBe(reads);
});

test('an unreadable transcript is told once and its mark done; a second mark of it is done silently', async () => {
  const r = rig([mark('a', 'cursor', '/t/same.jsonl')]);
  r.results['/t/same.jsonl'] = async () => 'unreadable';
  await r.runner().run();
  r.marks.push(mark('b', 'cursor', '/t/same.jsonl'));
  await r.runner().run();
  expect(r.marks).toEqual([]);
  expect(r.notices).toEqual([{
    title: 'Couldn’t read a Cursor session',
    body: 'Quillon saved nothing from it. Cursor may have changed how it writes sessions.',
  }]);
});

test('the told transcripts keep the last hundred', async () => {
  const r = rig(Array.from({ length: 101 }, (_, i) => mark(`m${i}`)));
  for (let i = 0; i < 101; i++) r.results[`/t/m${i}.jsonl`] = async () => 'unreadable';
  await r.runner().run();
  const told = JSON.parse(r.store.getItem(UNREADABLE_KEY)!) as string[];
  expect([told.length, told[0], told.at(-1)]).toEqual([100, '/t/m1.jsonl', '/t/m100.jsonl']);
});

test('a mark whose save throws is tried in three passes, then done', async () => {
  const r = rig([mark('a')]);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  r.results['/t/a.jsonl'] = async () => {
    throw new Error('The service is down');
  };
  const runner = r.runner();
  await runner.run();
  await runner.run();
  expect(r.marks).toHaveLength(1);
  await runner.run();
  expect(r.marks).toEqual([]);
  expect(r.captured).toHaveLength(3);
  expect(console.error).toHaveBeenCalledWith('Could not save a coding session', expect.any(Error));
});

test('a stopped runner starts no pass and ends a running one at its next step', async () => {
  const r = rig([mark('a'), mark('b')]);
  const runner = r.runner();
  r.results['/t/a.jsonl'] = async () => {
    runner.stop();
    return ANSWER;
  };
  await runner.run();
  expect(r.marks.map((m) => m.id)).toEqual(['a', 'b']);
  await runner.run();
  expect(r.passes()).toBe(1);
});
