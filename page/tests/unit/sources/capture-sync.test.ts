// The capture sync against the loopback service, with the desktop program faked at the bridge.
import { createHash } from 'node:crypto';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { desktopSettings, desktopStatus } from '../desktop-records';
import { useLoopback } from '../loopback';
import { MemoryStore } from '../memory-store';
import { ApiError } from '../../../src/api/client';
import { fakeNative } from '../fake-native';
import { makeNative } from '../../../src/bridge/native';
import type { SourceRecord } from '../../../src/bridge/records';
import { CaptureSync, IDS_KEY, NOT_CONNECTED, TOLD_KEY, captureRegistration, connectionMissing } from '../../../src/sources/capture-sync';

const loopback = useLoopback();
const DEVICE = '6f1d3c0e-8a61-4f0b-9d7e-2f1c9a4b5e30';
const FOLDER = 'folder:/home/maya/Notes';
const ACCOUNT = '0123456789abcdef';

let stops: (() => void)[] = [];
afterEach(() => {
  for (const stop of stops) stop();
  stops = [];
  vi.restoreAllMocks();
});

function record(change: Partial<SourceRecord> = {}): SourceRecord {
  return {
    state: 'on', agreedAt: '2026-12-01T10:00:00.000Z', pausedUntil: null, toReview: false,
    account: null, floor: null, historyFrom: null, historyEnded: null, ...change,
  };
}

/** A sync over a faked desktop program whose settings a test writes, and a real client. */
async function rig(sources: Record<string, SourceRecord> = {}, now = () => Date.now()) {
  const native = fakeNative('main');
  let settings = desktopSettings({ sources });
  const switched: string[] = [];
  const mirrored: [string | null, boolean][] = [];
  native.handle('settings_get', () => settings);
  native.handle('status_get', () =>
    desktopStatus({ sources: Object.fromEntries(Object.entries(settings.sources).map(([k, r]) => [k, r.state])) }));
  native.handle('source_set', ({ key, on }) => {
    switched.push(`${String(key)} ${on ? 'on' : 'off'}`);
    const kept = settings.sources[String(key)];
    if (kept) settings.sources[String(key)] = { ...kept, state: on ? 'on' : 'off' };
    return desktopStatus();
  });
  native.handle('pause_from_server', ({ until, open }) => {
    mirrored.push([until as string | null, Boolean(open)]);
    settings = { ...settings, pausedUntil: until as string | null, pausedOpen: Boolean(open) };
    return desktopStatus();
  });
  native.handle('source_of', ({ path }) =>
    String(path).startsWith('/home/maya/Notes/') ? { key: FOLDER, state: settings.sources[FOLDER]?.state ?? 'off' } : null);
  const bridge = makeNative(native.transport, {
    userAgent: () => 'Linux', notificationPermission: () => null, requestNotificationPermission: async () => 'denied',
  });
  const client = await loopback.signedInClient();
  const store = new MemoryStore();
  const make = (account: string | null | (() => string | null) = ACCOUNT, as = client) => {
    const sync = new CaptureSync({
      native: bridge, client: as, store, deviceId: () => DEVICE, now, account: typeof account === 'function' ? account : () => account,
    });
    stops.push(() => sync.stop());
    return sync;
  };
  const remote = async () => (await client.call('getCapture')).sources;
  const routes = async () => (await loopback.requests()).map((r) => r.route);
  /** One of the two stored maps, of one account. */
  const stored = (key: string, account = ACCOUNT): Record<string, string> | undefined =>
    JSON.parse(store.getItem(key) ?? '{}')[account];
  const storeEntry = (key: string, source: string, value: string) =>
    store.setItem(key, JSON.stringify({ [ACCOUNT]: { ...stored(key), [source]: value } }));
  return {
    client, store, switched, mirrored, make, remote, routes, stored, storeEntry,
    setSettings: (change: Partial<typeof settings>) => (settings = { ...settings, ...change }),
    /** A source the service already has, as this computer registered and last told it. */
    registered: async (key: string, state: 'on' | 'off', told: 'on' | 'off') => {
      const body = { ...(await captureRegistration(key)), deviceId: DEVICE };
      const { source } = await client.call('registerCaptureSource', { body });
      await client.call('setCaptureSource', { params: { id: source.id }, body: { state } });
      storeEntry(IDS_KEY, key, source.id);
      storeEntry(TOLD_KEY, key, told);
      return source.id;
    },
  };
}

describe('a pass', () => {
  test.each([
    // what, key, here, service (null: not registered; gone: registered, then removed there), told, switched
    // here, service after, told after
    ['a new folder turned on is registered and set on', FOLDER, record(), null, null, [], 'on', 'on'],
    ['a folder removed at the service is forgotten and turned off here', FOLDER, record(), 'gone', 'on', [`${FOLDER} off`], null, undefined],
    ['Claude Code removed at the service is forgotten and turned off here', 'claude_code', record(), 'gone', 'on', ['claude_code off'], null, undefined],
    ['a source off here and removed at the service is only forgotten', FOLDER, record({ state: 'off' }), 'gone', 'off', [], null, undefined],
    ['a folder turned off here is set off there', FOLDER, record({ state: 'off' }), 'on', 'on', [], 'off', 'off'],
    ['a folder turned off there is turned off here', FOLDER, record(), 'off', 'on', [`${FOLDER} off`], 'off', 'off'],
    ['Claude Code turned on there is set back off', 'claude_code', record({ state: 'off' }), 'on', 'off', [], 'off', 'off'],
    ['Codex turned on there is turned on here', 'codex', record({ state: 'off' }), 'on', 'off', ['codex on'], 'on', 'on'],
    ['a source waiting for review counts as off', FOLDER, record({ toReview: true }), 'on', 'on', [], 'off', 'off'],
    ['a source that is off is not registered', FOLDER, record({ state: 'off' }), null, null, [], null, undefined],
  ] as const)('%s', async (_, key, here, service, told, switched, after, toldAfter) => {
    const r = await rig({ [key]: here });
    const id = service === null ? null : await r.registered(key, service === 'gone' ? 'on' : service, told!);
    if (service === 'gone') await r.client.call('forgetCaptureSource', { params: { id: id! } });
    const sync = r.make();
    await sync.sync();
    const settled = async () => {
      expect(r.switched).toEqual(switched);
      const sources = await r.remote();
      expect(sources).toHaveLength(after === null ? 0 : 1);
      expect(sources[0]?.state ?? null).toBe(after);
      expect(r.stored(TOLD_KEY)?.[key]).toBe(toldAfter);
      expect(r.stored(IDS_KEY)?.[key]).toBe(sources[0]?.id);
    };
    await settled();
    // What the pass settled stays settled: the next pass neither switches nor registers anything.
    await sync.sync();
    await settled();
  });

  test('the service gets a hash and a last name, never the path, and the device id', async () => {
    const r = await rig({ 'vault:/home/maya/Vaults/Work': record() });
    await r.make().sync();
    const [source] = await r.remote();
    expect(source).toMatchObject({
      kind: 'obsidian',
      key: createHash('sha256').update('/home/maya/Vaults/Work').digest('hex'),
      label: 'Work',
    });
    const registration = (await loopback.requests()).find((q) => q.route === 'registerCaptureSource');
    expect(registration?.body).toMatchObject({ deviceId: DEVICE });
    expect(JSON.stringify(registration?.body)).not.toContain('/home');
  });

  test('a source removed here is forgotten there, and a 404 counts as done', async () => {
    const r = await rig({});
    await r.registered(FOLDER, 'on', 'on');
    r.storeEntry(IDS_KEY, 'folder:/gone', crypto.randomUUID());
    await r.make().sync();
    expect(await r.remote()).toEqual([]);
    expect(r.stored(IDS_KEY)).toEqual({});
  });

  test('each account keeps its own ids: another person here registers theirs, and the first one’s stay', async () => {
    const r = await rig({ [FOLDER]: record() });
    await r.make().sync();
    const mine = r.stored(IDS_KEY)?.[FOLDER];
    const other = 'fedcba9876543210';
    await r.make(other, await loopback.signedInClient('tomas@example.com')).sync();
    const theirs = r.stored(IDS_KEY, other)?.[FOLDER];
    expect(theirs).toBeDefined();
    expect(theirs).not.toBe(mine);
    expect(r.stored(IDS_KEY)?.[FOLDER]).toBe(mine);
    await loopback.steer('requests', {}, 'DELETE');
    await r.make().sync();
    expect(await r.routes()).not.toContain('registerCaptureSource');
    expect((await r.remote()).map((source) => [source.id, source.state])).toEqual([[mine, 'on']]);
  });

  test('a source’s id is given only for the account whose ids the sync holds', async () => {
    const r = await rig({ [FOLDER]: record() });
    let account: string | null = ACCOUNT;
    const sync = r.make(() => account);
    await sync.sync();
    expect(sync.sourceIdFor(FOLDER)).toBe(r.stored(IDS_KEY)?.[FOLDER]);
    account = 'fedcba9876543210';
    expect(sync.sourceIdFor(FOLDER)).toBeNull();
  });

  test('nothing is synced before the account signed in is known', async () => {
    const r = await rig({ [FOLDER]: record() });
    await loopback.steer('requests', {}, 'DELETE');
    const sync = r.make(null);
    await sync.sync();
    expect(await loopback.requests()).toEqual([]);
    expect(await sync.gate(FOLDER, 'on')).toBe('hold');
  });

  test('with no sources, no ids and nothing asked, the service is not called', async () => {
    const r = await rig({});
    await loopback.steer('requests', {}, 'DELETE');
    await r.make().sync();
    expect(await loopback.requests()).toEqual([]);
  });

  test('passes asked during a pass collapse into one more', async () => {
    const r = await rig({ [FOLDER]: record() });
    await loopback.steer('script', { route: 'getCapture', status: 200, delayMs: 100, times: 1 });
    await loopback.steer('requests', {}, 'DELETE');
    const sync = r.make();
    const first = sync.sync();
    for (let i = 0; i < 5; i += 1) void sync.sync();
    await first;
    await vi.waitFor(async () => expect((await r.routes()).filter((n) => n === 'getCapture')).toHaveLength(2));
    await new Promise((resolve) => setTimeout(resolve, 150));
    expect((await r.routes()).filter((n) => n === 'getCapture')).toHaveLength(2);
  });

  test('a sync stopped during a pass writes nothing', async () => {
    const r = await rig({ [FOLDER]: record() });
    await loopback.steer('script', { route: 'getCapture', status: 200, delayMs: 100, times: 1 });
    const sync = r.make();
    const pass = sync.sync();
    await new Promise((resolve) => setTimeout(resolve, 30));
    sync.stop();
    await pass;
    expect(r.store.getItem(IDS_KEY)).toBeNull();
    expect((await loopback.requests()).map((q) => q.route)).not.toContain('registerCaptureSource');
    expect(await sync.gate(FOLDER, 'on')).toBe('hold');
  });
});

describe('the pause', () => {
  const NOON = Date.parse('2026-12-16T12:00:00.000Z');

  test('the service’s pause is mirrored by its time left, and not written again within 5 s', async () => {
    await loopback.steer('clock', { now: new Date(NOON - 15 * 60_000).toISOString() });
    let now = NOON - 13 * 60_000; // the computer's clock runs 2 minutes ahead
    const r = await rig({ [FOLDER]: record() }, () => now);
    await r.client.call('pauseCapture', { body: { minutes: 15 } });
    const sync = r.make();
    await sync.sync();
    expect(r.mirrored).toEqual([[new Date(NOON + 2 * 60_000).toISOString(), false]]);
    await loopback.steer('clock', { now: new Date(NOON - 15 * 60_000 + 30_000).toISOString() });
    now += 32_000;
    await sync.sync();
    expect(r.mirrored).toHaveLength(1);
  });

  test('a pause ended at the service ends the one held here', async () => {
    const r = await rig({ [FOLDER]: record() });
    r.setSettings({ pausedUntil: new Date(Date.now() + 600_000).toISOString() });
    await r.make().sync();
    expect(r.mirrored).toEqual([[null, false]]);
  });

  test('a pause asked here reaches the service before anything is mirrored back, and later passes leave it be', async () => {
    const r = await rig({ [FOLDER]: record() });
    await r.registered(FOLDER, 'on', 'on');
    // The desktop program applies a pause of everything as soon as it has announced it.
    r.setSettings({ pausedUntil: new Date(Date.now() + 15 * 60_000).toISOString() });
    const asked: string[] = [];
    const calling = r.client.call;
    const client = { ...r.client, call: ((name, ...rest) => (asked.push(name), calling(name, ...rest))) as typeof calling };
    const sync = r.make(ACCOUNT, client);
    let passes = 0;
    sync.onSynced = () => (passes += 1);
    sync.ask({ kind: 'pause', minutes: 15 });
    await vi.waitFor(() => expect(passes).toBe(1));
    expect(asked).toEqual(['getCapture', 'pauseCapture']);
    const pause = (await loopback.requests()).find((q) => q.route === 'pauseCapture');
    expect(pause?.body).toEqual({ minutes: 15 });
    expect((await r.client.call('getCapture')).state).toBe('paused');
    // Neither the service's state from before the ask nor its answer undoes or rewrites the pause.
    expect(r.mirrored).toEqual([]);
    await sync.sync();
    await sync.sync();
    expect(passes).toBe(3);
    expect(asked).toEqual(['getCapture', 'pauseCapture', 'getCapture', 'getCapture']);
    expect(r.mirrored).toEqual([]);
  });
});

describe('the gate', () => {
  test('answers by the local state, the service’s source and its pause', async () => {
    const r = await rig({ [FOLDER]: record(), codex: record() });
    await r.registered(FOLDER, 'on', 'on');
    const sync = r.make();
    expect(await sync.gate(FOLDER, 'off')).toBe('drop');
    expect(await sync.gate(FOLDER, 'paused')).toBe('hold');
    // The first answer for a source that is on waits for the first pass.
    const open = await sync.gate(FOLDER, 'on');
    expect(typeof open === 'object' && open.client).toBeTruthy();
    expect(await sync.gate('antigravity', 'on')).toBe('hold');
    expect(await sync.forPath('/tmp/elsewhere.md')).toBe('drop');
    expect(typeof (await sync.forPath('/home/maya/Notes/a.md'))).toBe('object');
    await r.client.call('pauseCapture', { body: { untilResumed: true } });
    await sync.sync();
    expect(await sync.gate(FOLDER, 'on')).toBe('hold');
    expect(await sync.forKey('cursor')).toBe('drop');
  });

  test.each([
    ['a paused service', new ApiError(423, 'saveCapture', { error: 'capture_paused' }), 'hold', true],
    ['a tool not connected here', new ApiError(409, 'saveCapture', { error: 'desktop_connection_missing' }), 'hold', false],
    ['a source turned off', new ApiError(409, 'saveCapture', { error: 'capture_source_off' }), 'drop', true],
    ['session capture turned off', new ApiError(409, 'saveCapture', { error: 'session_capture_off' }), 'drop', true],
    ['an ordinary failure', new ApiError(500, 'saveCapture', { error: 'internal' }), null, false],
    ['not a refusal', new Error('offline'), null, false],
  ])('a refusal by %s', async (_, error, answer, syncs) => {
    const r = await rig({});
    const sync = r.make();
    const started = vi.spyOn(sync, 'sync');
    expect(sync.refused(error)).toBe(answer);
    expect(started).toHaveBeenCalledTimes(syncs ? 1 : 0);
  });

  test('a missing connection gives the service’s sentence, or the standard one', () => {
    expect(connectionMissing(new ApiError(409, 'x', { error: 'desktop_connection_missing', message: 'Connect Cursor.' })))
      .toBe('Connect Cursor.');
    expect(connectionMissing(new ApiError(409, 'x', { error: 'desktop_connection_missing' }))).toBe(NOT_CONNECTED);
    expect(connectionMissing(new ApiError(409, 'x', { error: 'conflict' }))).toBeNull();
  });
});
