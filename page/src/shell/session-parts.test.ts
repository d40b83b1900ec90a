// The signed-in host with its real session parts, over a faked desktop program and the loopback
// service: a Claude Code session end leaves a mark, the "ended" event runs the mark runner, the
// service receives the session through the source's own consent, and the mark is done.
import { afterEach, expect, test, vi } from 'vitest';
import { desktopSettings, desktopStatus } from '../../tests/unit/desktop-records';
import { useLoopback } from '../../tests/unit/loopback';
import { MemoryStore } from '../../tests/unit/memory-store';
import { base64Of } from '../kit/base64';
import { fakeNative } from '../../tests/unit/fake-native';
import { makeNative } from '../bridge/native';
import type { SessionMark, SourceRecord } from '../bridge/records';
import { sessionParts, whileSignedIn } from './signed-in-host';

vi.mock('../kit/toast', () => import('../../tests/unit/toast-record'));

const loopback = useLoopback();
let stops: (() => void)[] = [];
afterEach(() => {
  for (const stop of stops) stop();
  stops = [];
});

const AGREED = '2026-03-01T09:00:00.000Z';
const PATH = '/home/maya/.claude/projects/-home-maya-shop/c-1.jsonl';
const TRANSCRIPT = [
  { type: 'user', sessionId: 'c-1', cwd: '/home/maya/shop', timestamp: '2026-03-01T10:00:00Z', message: { content: 'Fix the cart' } },
  { type: 'assistant', sessionId: 'c-1', timestamp: '2026-03-01T10:00:05Z', message: { content: [{ type: 'text', text: 'Fixed.' }] } },
].map((line) => JSON.stringify(line)).join('\n');

test('a session end is saved through the mark runner and its mark is done', async () => {
  const native = fakeNative('main');
  const claude: SourceRecord = {
    state: 'on', agreedAt: AGREED, pausedUntil: null, toReview: false, account: null, floor: null,
    historyFrom: null, historyEnded: null,
  };
  const marks: SessionMark[] = [];
  native.handle('sources_signed_in', () => desktopStatus({ sources: { claude_code: 'on' } }));
  native.handle('sources_signed_out', () => desktopStatus());
  native.handle('settings_get', () => desktopSettings({ sources: { claude_code: claude } }));
  native.handle('status_get', () => desktopStatus({ state: 'on', sources: { claude_code: 'on' } }));
  native.handle('session_files', () => []);
  native.handle('codex_sessions', () => ({ dir: null, files: [] }));
  native.handle('setup_status', () => []);
  native.handle('session_project', () => null);
  native.handle('session_marks', () => [...marks]);
  native.handle('session_mark_done', ({ id }) => {
    marks.splice(marks.findIndex((mark) => mark.id === id), 1);
    return null;
  });
  native.handle('read_file', ({ path }) => {
    if (path !== PATH) throw new Error(`not a transcript: ${String(path)}`);
    return base64Of(new TextEncoder().encode(TRANSCRIPT));
  });
  native.handle('plugin:notification|is_permission_granted', () => false);
  const bridge = makeNative(native.transport, {
    userAgent: () => 'Linux', notificationPermission: () => null, requestNotificationPermission: async () => 'denied',
  });
  const client = await loopback.signedInClient();
  stops.push(whileSignedIn(client, bridge, new MemoryStore(), { parts: (context) => sessionParts(bridge, context) }));
  await vi.waitFor(() => expect(native.calls.some((call) => call.cmd === 'session_marks')).toBe(true), { timeout: 10_000 });

  marks.push({ id: 'm-1', tool: 'claude_code', sessionId: 'c-1', transcriptPath: PATH, endedMs: Date.parse('2026-03-01T10:01:00Z') });
  native.emit('file-changed', { root: '/home/maya/.config/quillon/marks', kind: 'ended', path: '/m/m-1.json', gone: false, size: null });
  await vi.waitFor(() => expect(marks).toEqual([]), { timeout: 10_000 });

  const { received } = (await loopback.steer('coding-sessions', undefined, 'GET')) as { received: { route: string; body: unknown }[] };
  expect(received).toHaveLength(1);
  expect(received[0]).toMatchObject({
    route: 'captureSession',
    body: {
      app: 'claude_code', sessionRef: 'c-1', title: 'Fix the cart', endedAt: '2026-03-01T10:00:05.000Z',
      transcript: [
        { role: 'user', text: 'Fix the cart', at: '2026-03-01T10:00:00.000Z' },
        { role: 'assistant', text: 'Fixed.', at: '2026-03-01T10:00:05.000Z' },
      ],
      turns: { from: 0, to: 2 },
    },
  });
});
