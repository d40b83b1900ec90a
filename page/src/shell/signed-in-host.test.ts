// The signed-in host over a faked desktop program, the loopback service and recording parts.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { desktopSettings, desktopStatus } from '../../tests/unit/desktop-records';
import { useLoopback } from '../../tests/unit/loopback';
import { MemoryStore } from '../../tests/unit/memory-store';
import { toasts } from '../../tests/unit/toast-record';
import type { CaptureSync } from '../sources/capture-sync';
import { REMOVED_SECRETS_KEY } from '../sources/removed-secrets';
import { fakeNative } from '../../tests/unit/fake-native';
import { mainHost } from '../bridge/host';
import { makeNative } from '../bridge/native';
import type { SourceRecord, Status } from '../bridge/records';
import {
  type PartsContext, type SaverPart, type SignedInParts, placeAddedText, removedSecretsText, whileSignedIn,
} from './signed-in-host';

vi.mock('../kit/toast', () => import('../../tests/unit/toast-record'));

const loopback = useLoopback();
const NOTES = '/home/maya/Notes';

let stops: (() => void)[] = [];
afterEach(() => {
  for (const stop of stops) stop();
  stops = [];
  toasts.length = 0;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function record(change: Partial<SourceRecord> = {}): SourceRecord {
  return {
    state: 'on', agreedAt: null, pausedUntil: null, toReview: false,
    account: null, floor: null, historyFrom: null, historyEnded: null, ...change,
  };
}

const status = (sources: Status['sources']) => desktopStatus({ state: 'on', sources });

/** The host with parts that write down what they were asked, in one list. */
async function rig(options: { sources?: Record<string, SourceRecord>; added?: () => Promise<number> } = {}) {
  const native = fakeNative('main');
  const log: string[] = [];
  let signedIn: () => void = () => {};
  const told = new Promise<void>((resolve) => {
    signedIn = resolve;
  });
  native.handle('sources_signed_in', async () => {
    await told;
    log.push('signed in');
    return desktopStatus();
  });
  native.handle('sources_signed_out', () => desktopStatus());
  native.handle('settings_get', () => desktopSettings({ sources: options.sources ?? {} }));
  native.handle('status_get', () => status({}));
  native.handle('plugin:dialog|open', (args) => {
    log.push(`picker ${String(args.title)}`);
    return NOTES;
  });
  native.handle('plugin:window|get_all_windows', () => ['main']);
  for (const op of ['unminimize', 'show', 'set_focus']) native.handle(`plugin:window|${op}`, () => null);
  native.handle('plugin:notification|is_permission_granted', () => false);
  const bridge = makeNative(native.transport, {
    userAgent: () => 'Linux', notificationPermission: () => null, requestNotificationPermission: async () => 'denied',
  });
  const client = await loopback.signedInClient();
  const saver = (key: string): SaverPart => ({
    scan: async () => void log.push(`scan ${key}`),
    recheck: async () => void log.push(`recheck ${key}`),
    onFile: (event) => void log.push(`file ${key} ${event.path}`),
    stop: () => void log.push(`stop ${key}`),
  });
  let context: PartsContext | undefined;
  const parts: SignedInParts = {
    folders: {
      add: async (path, kind) => {
        log.push(`add ${kind} ${path}`);
        return (options.added ?? (async () => 2))();
      },
      catchUp: async (keys) => void log.push(`catch up ${[...keys].sort().join(' ')}`),
      resume: () => void log.push('resume folders'),
      onFile: (event) => void log.push(`file folders ${event.path}`),
    },
    savers: { codex: saver('codex'), claude_code: saver('claude_code') },
    thirtyDays: { run: async () => void log.push('thirty days'), stop: () => {} },
    marks: { run: async () => void log.push('marks'), stop: () => {} },
  };
  const stop = whileSignedIn(client, bridge, new MemoryStore(), {
    parts: (given) => {
      context = given;
      return parts;
    },
  });
  stops.push(stop);
  return {
    native, bridge, log, stop, signedIn,
    context: () => context!,
    sync: (): CaptureSync => context!.sync,
    /** The log from the first entry that starts with `from`. */
    after: (from: string) => log.slice(log.findIndex((line) => line.startsWith(from))),
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

describe('the status rule', () => {
  test('the first status finds every source on newly on; the same set again does nothing; a folder turning on is caught up alone', async () => {
    const r = await rig();
    r.signedIn();
    await vi.waitFor(() => expect(r.log).toContain('signed in'));
    await settle();
    r.log.length = 0;
    r.native.emit('desktop-status', status({ claude_code: 'on', codex: 'off', [`folder:${NOTES}`]: 'on' }));
    await vi.waitFor(() => expect(r.log).toContain('thirty days'));
    expect(r.log.filter((line) => !line.startsWith('resume') && line !== 'marks')).toEqual([
      'scan claude_code', `catch up claude_code folder:${NOTES}`, 'thirty days',
    ]);
    r.log.length = 0;
    r.native.emit('desktop-status', status({ claude_code: 'on', codex: 'off', [`folder:${NOTES}`]: 'on' }));
    await settle();
    expect(r.log.filter((line) => line.startsWith('scan') || line.startsWith('catch'))).toEqual([]);
    r.native.emit('desktop-status', status({ claude_code: 'on', 'folder:/b': 'on', [`folder:${NOTES}`]: 'on' }));
    await vi.waitFor(() => expect(r.log).toContain('catch up folder:/b'));
    expect(r.log).not.toContain('thirty days');
  });

  test('at the start the readers are asked again, then the 30-day read and the marks run', async () => {
    const r = await rig();
    r.signedIn();
    await vi.waitFor(() => expect(r.log).toContain('thirty days'));
    expect(r.after('signed in').slice(1, 3).sort()).toEqual(['recheck claude_code', 'recheck codex']);
  });
});

describe('adding a watched place', () => {
  test('a tray "watch-folder" before the sign-in was reported opens the picker only once it was', async () => {
    const r = await rig();
    await settle();
    r.native.emit('tray', 'watch-folder', 'main');
    await settle();
    expect(r.log).toEqual([]);
    r.signedIn();
    await vi.waitFor(() => expect(toasts).toHaveLength(1));
    expect(r.log.filter((line) => line.startsWith('picker'))).toEqual(['picker Choose a folder']);
    expect(r.log.indexOf('picker Choose a folder')).toBeGreaterThan(r.log.indexOf('signed in'));
    expect(r.log).toContain(`add folder ${NOTES}`);
    expect(toasts[0]).toEqual({ kind: 'message', message: 'Reading 2 files from Notes. New and changed files come in on their own.' });
  });

  test('a vault from the settings asks for a vault, and a failure is shown and leaves the place off', async () => {
    const r = await rig({ added: async () => Promise.reject(new Error('That folder is watched already.')) });
    r.signedIn();
    await vi.waitFor(() => expect(r.log).toContain('signed in'));
    await settle();
    mainHost(r.bridge, {}).sources!.watch('obsidian');
    await vi.waitFor(() => expect(toasts).toHaveLength(1));
    expect(r.log).toContain('picker Choose your Obsidian vault');
    expect(toasts[0]).toEqual({ kind: 'error', message: 'That folder is watched already.' });
    r.log.length = 0;
    r.native.emit('desktop-status', status({ [`vault:${NOTES}`]: 'on' }));
    await vi.waitFor(() => expect(r.log).toContain(`catch up vault:${NOTES}`));
  });

  test.each([
    [0, 'Work is added. Nothing is read from it while Quillon is paused.'],
    [1, 'Reading 1 file from Work. New and changed files come in on their own.'],
    [2, 'Reading 2 files from Work. New and changed files come in on their own.'],
  ])('the toast for %i files', (n, text) => {
    expect(placeAddedText('/v/Work', n)).toBe(text);
  });
});

test.each([
  [1, 'Removed 1 secret from notes.md before sending.'],
  [2, 'Removed 2 secrets from notes.md before sending.'],
])('removing %i secrets from a file is shown and counted', async (n, text) => {
  expect(removedSecretsText('/home/maya/Notes/notes.md', n)).toBe(text);
  const store = new MemoryStore();
  store.setItem(REMOVED_SECRETS_KEY, '5');
  vi.stubGlobal('localStorage', store);
  const r = await rig();
  r.context().secretsRemoved('/home/maya/Notes/notes.md', n);
  expect(toasts).toEqual([{ kind: 'message', message: text }]);
  expect(store.getItem(REMOVED_SECRETS_KEY)).toBe(String(5 + n));
});

test('at sign-in, a source waiting for review opens the main window at the desktop settings', async () => {
  const r = await rig({ sources: { [`folder:${NOTES}`]: record({ toReview: true }) } });
  r.signedIn();
  await vi.waitFor(() =>
    expect(r.native.calls.some((call) => call.cmd === 'plugin:event|emit_to' && JSON.stringify(call).includes('#/settings/desktop')))
      .toBe(true));
});

test('after the stop no native event reaches any part, and the gate holds', async () => {
  const r = await rig();
  r.signedIn();
  await vi.waitFor(() => expect(r.log).toContain('thirty days'));
  await settle();
  r.stop();
  r.log.length = 0;
  const ask = vi.spyOn(r.sync(), 'ask');
  r.native.emit('file-changed', { root: NOTES, kind: 'folder', path: `${NOTES}/a.md`, gone: false, size: 1 });
  r.native.emit('file-changed', { root: '/h', kind: 'ended', path: '/h/x', gone: false, size: null });
  r.native.emit('desktop-status', status({ codex: 'on' }));
  r.native.emit('capture-pause', { kind: 'pause', minutes: 15 });
  await settle();
  expect(r.log).toEqual([]);
  expect(ask).not.toHaveBeenCalled();
  expect(await r.sync().gate('codex', 'on')).toBe('hold');
});

test('file events go to the folder sync and every saver, and a session end runs the marks', async () => {
  const r = await rig();
  r.signedIn();
  await vi.waitFor(() => expect(r.log).toContain('thirty days'));
  await settle();
  r.log.length = 0;
  r.native.emit('file-changed', { root: NOTES, kind: 'folder', path: `${NOTES}/a.md`, gone: false, size: 1 });
  r.native.emit('file-changed', { root: '/h', kind: 'ended', path: '/h/x', gone: false, size: null });
  await settle();
  expect(r.log).toEqual([`file folders ${NOTES}/a.md`, `file claude_code ${NOTES}/a.md`, `file codex ${NOTES}/a.md`, 'marks']);
});

test('the parts share one reading service per sign-in, made for the person signed in', async () => {
  const first = await rig();
  first.native.handle('session_project', ({ folder }) => ({ key: 'c'.repeat(64), label: String(folder).split('/').pop() }));
  const service = await first.context().reading();
  expect(await first.context().reading()).toBe(service);
  expect(await service.project('/home/maya/quillon')).toEqual({ key: 'c'.repeat(64), label: 'quillon' });
  const second = await rig();
  expect(await second.context().reading()).not.toBe(service);
});
