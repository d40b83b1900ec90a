import { describe, expect, test, vi } from 'vitest';
import { fakeNative, Refusal } from '../../tests/unit/fake-native';
import { desktopStatus } from '../../tests/unit/desktop-records';
import { makeNative, platformOf, sourceKey } from './native';

/** A recording's level message that carries `n` as the microphone's level. */
const level = (n: number) => ({ event: 'level', data: { mic: n, system: 0 } });

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function bridge(window: 'main' | 'pip' = 'main', userAgent = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15') {
  const native = fakeNative(window);
  const granted = vi.fn(async () => 'granted' as NotificationPermission);
  const bridgeObject = makeNative(native.transport, {
    userAgent: () => userAgent,
    notificationPermission: () => null,
    requestNotificationPermission: granted,
  });
  return { native, bridge: bridgeObject };
}

test.each([
  ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', 'windows'],
  ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15', 'mac'],
  ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', 'linux'],
  ['Mozilla/5.0 (Macintosh; XWindowsY) AppleWebKit/605.1.15', 'mac'],
])('the user agent %s gives the platform word %s', (userAgent, word) => {
  expect(platformOf(userAgent)).toBe(word);
});

test.each([
  ['/home/a/Notes', 'obsidian', 'vault:/home/a/Notes'],
  ['/home/a/Work', 'folder', 'folder:/home/a/Work'],
  ['', 'codex', 'codex'],
  ['', 'claude_code', 'claude_code'],
])('the source key of %s (%s) is %s', (path, kind, key) => {
  expect(sourceKey(path, kind)).toBe(key);
});

describe('commands', () => {
  test('arguments go under their own keys; replies and error values come back unchanged', async () => {
    const { native, bridge: b } = bridge();
    native.handle('source_set', (args) => desktopStatus({ state: args.on ? 'on' : 'off' }));
    native.handle('capture_stop', () => {
      throw new Refusal({ code: 'not_running', message: 'Nothing records.' });
    });
    native.handle('permission_status', () => ({ microphone: 'denied', systemAudio: 'granted' }));
    native.handle('session_files', () => []);
    await expect(b.sourceSet('codex', true)).resolves.toEqual(desktopStatus({ state: 'on' }));
    await expect(b.captureStop('r1')).rejects.toEqual({ code: 'not_running', message: 'Nothing records.' });
    await expect(b.microphoneStatus()).resolves.toEqual({ status: 'denied', soundSettings: false });
    await expect(b.openSignIn('https://elsewhere.example/')).rejects.toBe('Command sign_in_open not found');
    await b.sessionFiles('codex', -5.7);
    await b.sessionFiles('codex', 12.9);
    expect(native.calls.map((c) => [c.cmd, 'args' in c ? c.args : null])).toEqual([
      ['source_set', { key: 'codex', on: true }],
      ['capture_stop', { id: 'r1' }],
      ['permission_status', {}],
      ['sign_in_open', { url: 'https://elsewhere.example/' }],
      ['session_files', { key: 'codex', sinceMs: 0 }],
      ['session_files', { key: 'codex', sinceMs: 12 }],
    ]);
  });

  test('"system" sets no fixed window theme; light and dark are passed as they are', async () => {
    const { native, bridge: b } = bridge();
    native.handle('plugin:window|set_theme', () => null);
    await b.setWindowTheme('system');
    await b.setWindowTheme('dark');
    await b.setWindowTheme('light');
    expect(native.calls.map((c) => ('args' in c ? c.args : null))).toEqual([{ value: null }, { value: 'dark' }, { value: 'light' }]);
  });

  test('opening a place in the main window brings it back, shows and focuses it, then moves it', async () => {
    const { native, bridge: b } = bridge('pip');
    native.handle('plugin:window|get_all_windows', () => ['main', 'pip']);
    for (const op of ['unminimize', 'show', 'set_focus']) native.handle(`plugin:window|${op}`, () => null);
    await b.openInMain('#/settings/desktop');
    expect(native.calls.map((c) => [c.cmd, 'args' in c ? c.args : null])).toEqual([
      ['plugin:window|get_all_windows', {}],
      ['plugin:window|unminimize', { label: 'main' }],
      ['plugin:window|show', { label: 'main' }],
      ['plugin:window|set_focus', { label: 'main' }],
      ['plugin:event|emit_to', { target: 'main', event: 'navigate', payload: '#/settings/desktop' }],
    ]);
  });

  test('without a main window only the move is sent', async () => {
    const { native, bridge: b } = bridge('pip');
    native.handle('plugin:window|get_all_windows', () => ['pip']);
    await b.openInMain('#/home');
    expect(native.calls.map((c) => c.cmd)).toEqual(['plugin:window|get_all_windows', 'plugin:event|emit_to']);
  });

  test('a cancelled folder dialog gives null', async () => {
    const { native, bridge: b } = bridge();
    const answers: unknown[] = ['/home/a/Notes', null, ['/x']];
    native.handle('plugin:dialog|open', () => answers.shift());
    expect(await b.pickFolder('Choose a folder')).toBe('/home/a/Notes');
    expect(await b.pickFolder('Choose a folder')).toBeNull();
    expect(await b.pickFolder('Choose a folder')).toBeNull();
    expect(native.calls[0]).toMatchObject({ args: { directory: true, multiple: false, title: 'Choose a folder' } });
  });
});

describe('notifications', () => {
  function withPermission(webview: NotificationPermission | null, facility: boolean, request: NotificationPermission) {
    const native = fakeNative();
    native.handle('plugin:notification|is_permission_granted', () => facility);
    native.handle('plugin:notification|notify', () => null);
    const requestPermission = vi.fn(async () => request);
    const b = makeNative(native.transport, {
      userAgent: () => '',
      notificationPermission: () => webview,
      requestNotificationPermission: requestPermission,
    });
    return { native, b, requestPermission };
  }

  test.each([
    ['undecided, the desktop allows', 'default', true, 'denied', true, false],
    ['undecided, the desktop refuses, the user allows', 'default', false, 'granted', true, true],
    ['undecided, nobody allows', 'default', false, 'denied', false, true],
    ['granted in the webview', 'granted', false, 'denied', true, false],
    ['denied in the webview and again', 'denied', true, 'denied', false, true],
  ] as const)('%s', async (_, webview, facility, request, shown, asked) => {
    const { native, b, requestPermission } = withPermission(webview, facility, request);
    await expect(b.notify('Quillon', 'Saved')).resolves.toBeUndefined();
    const notified = native.calls.filter((c) => c.cmd === 'plugin:notification|notify');
    expect(notified.length).toBe(shown ? 1 : 0);
    if (shown) expect(notified[0]).toMatchObject({ args: { title: 'Quillon', body: 'Saved' } });
    expect(requestPermission).toHaveBeenCalledTimes(asked ? 1 : 0);
  });
});

describe('events and channels', () => {
  test('a tray command for one window is not heard by the other', async () => {
    const main = bridge('main');
    const pip = bridge('pip');
    const heard = { main: [] as string[], pip: [] as string[] };
    await main.bridge.onCommand((command) => heard.main.push(command));
    await pip.bridge.onCommand((command) => heard.pip.push(command));
    for (const side of [main, pip]) {
      side.native.emit('tray', 'record', 'main');
      side.native.emit('tray', 'stop-recording', 'pip');
    }
    await settle();
    expect(heard).toEqual({ main: ['record'], pip: ['stop-recording'] });
  });

  test('page-wide events are heard in both windows; the unsubscribe function ends it', async () => {
    const pip = bridge('pip');
    const statuses: unknown[] = [];
    const stop = await pip.bridge.onStatus((status) => statuses.push(status));
    pip.native.emit('desktop-status', desktopStatus({ state: 'on' }));
    pip.native.emit('navigate', '#/x', 'main');
    await settle();
    stop();
    pip.native.emit('desktop-status', desktopStatus({ state: 'off' }));
    await settle();
    expect(statuses).toEqual([desktopStatus({ state: 'on' })]);
  });

  test('the sign-in link handler tells the program it listens once it is in place, so a held link comes to it', async () => {
    const { native, bridge: b } = bridge('main');
    const links: string[] = [];
    native.handle('plugin:event|listen', (args) => {
      native.emit('sign-in-link', 'quillon://auth/callback?code=c&state=s', 'main');
      return args.event === 'sign-in-link' ? null : Promise.reject(new Error('another event'));
    });
    await b.onSignInLink((link) => links.push(link));
    await settle();
    expect(native.calls.filter((call) => call.cmd === 'plugin:event|listen').map((call) => ('args' in call ? call.args : null))).toEqual([
      { event: 'sign-in-link' },
    ]);
    expect(links).toEqual(['quillon://auth/callback?code=c&state=s']);
  });

  test('"pip-open" and "session-ended" handlers receive nothing', async () => {
    const { native, bridge: b } = bridge('main');
    const opened = vi.fn();
    const ended = vi.fn();
    await b.onPipOpen(opened);
    await b.onMainSessionEnded(ended);
    native.emit('pip-open', 'ignored', 'main');
    await b.mainSessionEnded();
    await settle();
    expect(opened.mock.calls).toEqual([[]]);
    expect(ended.mock.calls).toEqual([[]]);
  });

  test('a recording\'s messages reach the handler in index order, whatever order they come in', async () => {
    const { native, bridge: b } = bridge();
    let channel: unknown;
    native.handle('capture_start', (args) => {
      channel = args.onEvent;
      return { id: 'voice_note-1-1', meters: true };
    });
    const got: unknown[] = [];
    await expect(b.captureStart('voice_note', (message) => got.push(message.event === 'level' ? message.data.mic : -1), false)).resolves.toEqual({ id: 'voice_note-1-1', meters: true });
    expect(native.calls[0]).toMatchObject({ args: { kind: 'voice_note', live: false, onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/) } });
    native.send(channel, 0, level(0));
    native.send(channel, 2, level(2));
    native.send(channel, 1, level(1));
    native.end(channel, 4);
    await settle();
    expect(got).toEqual([0, 1, 2]);
    native.send(channel, 3, level(3));
    native.send(channel, 4, level(4));
    await settle();
    expect(got).toEqual([0, 1, 2, 3]);
  });
});
