import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { Refusal, fakeNative } from '../../tests/unit/fake-native';
import type { ApiClient } from '../api/client';
import {
  ApiContext, AppHostContext, mainHost, pipHost, subscription, useDesktopSettings, useSourcesStatus,
  type AppHost, type SettingsAdapter, useApi,
} from './host';
import { makeNative } from './native';
import { serialQueue } from './serial-queue';
import type { Unlisten } from './transport';
import type { DesktopSettings, ReadyUpdate } from './records';
import { desktopSettings, desktopStatus } from '../../tests/unit/desktop-records';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function hosts(window: 'main' | 'pip' = 'main', userAgent = 'Mozilla/5.0 (X11; Linux x86_64)') {
  const native = fakeNative(window);
  const bridge = makeNative(native.transport, {
    userAgent: () => userAgent,
    notificationPermission: () => null,
    requestNotificationPermission: async () => 'denied',
  });
  return { native, bridge };
}

test('the tray commands the signed-in host takes itself are not passed on', async () => {
  const { native, bridge } = hosts();
  const host = mainHost(bridge, {});
  const heard: string[] = [];
  host.onCommand!((command) => heard.push(command));
  await settle();
  for (const command of ['watch-folder', 'pip', 'watch-vault', 'record']) native.emit('tray', command, 'main');
  await settle();
  expect(heard).toEqual(['pip', 'record']);
});

test('the main host has the root\'s own members and the bridge\'s; the pip host has neither updates nor sign-in', () => {
  const { bridge } = hosts();
  const signedOut = vi.fn();
  const main = mainHost(bridge, { signedOut });
  expect(main.signedOut).toBe(signedOut);
  expect(main.platform).toBe('linux');
  expect(Object.keys(main)).toEqual(expect.arrayContaining(['platform', 'microphone', 'setThemeMode', 'onCommand']));
  const pip = pipHost(bridge);
  for (const member of ['updates', 'onCommand', 'setup', 'signInWithBrowser', 'signingOut', 'signedOut', 'signOutAnswered']) {
    expect(pip).not.toHaveProperty(member);
  }
});

test.each([
  ['Linux', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', 'linux', true],
  ['Windows', 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko)', 'windows', false],
  ['the Mac', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15 (KHTML, like Gecko)', 'mac', true],
])('on %s both hosts name the platform %j, and read windows only where the Mac’s way is taken', (_, userAgent, platform, reads) => {
  const { bridge } = hosts('main', userAgent);
  for (const host of [mainHost(bridge, {}), pipHost(bridge)]) {
    expect(host.platform).toBe(platform);
    expect(host.window !== undefined).toBe(reads);
  }
});

test('setting the theme mode never reports a failure', async () => {
  const { bridge } = hosts();
  const host = mainHost(bridge, {});
  const unhandled = vi.fn();
  process.on('unhandledRejection', unhandled);
  host.setThemeMode!('dark');
  await settle();
  process.off('unhandledRejection', unhandled);
  expect(unhandled).not.toHaveBeenCalled();
});

describe('the serial queue', () => {
  test('a failed step neither blocks the next nor hides its failure from its caller', async () => {
    const order: string[] = [];
    const step = (name: string, fail = false) => async () => {
      order.push(`${name} starts`);
      await settle();
      order.push(`${name} ends`);
      if (fail) throw new Error(`${name} failed`);
      return name;
    };
    const first = serialQueue(step('one'));
    const second = serialQueue(step('two', true));
    const third = serialQueue(step('three'));
    await expect(first).resolves.toBe('one');
    await expect(second).rejects.toThrow('two failed');
    await expect(third).resolves.toBe('three');
    expect(order).toEqual(['one starts', 'one ends', 'two starts', 'two ends', 'three starts', 'three ends']);
  });
});

test('unsubscribing before the registration is made still removes it, and nothing more is heard', async () => {
  let finish!: (unlisten: Unlisten) => void;
  let deliver!: (value: number) => void;
  const removed = vi.fn();
  const register = (handler: (value: number) => void) => {
    deliver = handler;
    return new Promise<Unlisten>((resolve) => (finish = resolve));
  };
  const heard = vi.fn();
  const unsubscribe = subscription(register, heard);
  unsubscribe();
  deliver(1);
  finish(removed);
  await settle();
  expect(removed).toHaveBeenCalledOnce();
  expect(heard).not.toHaveBeenCalled();
});

function Shown() {
  const settings = useDesktopSettings();
  const status = useSourcesStatus();
  return <span>{JSON.stringify({ settings, status })}</span>;
}

describe('following the desktop', () => {
  test('outside any root both hooks are null and nothing is asked', () => {
    const { container } = render(<Shown />);
    expect(container.textContent).toBe('{"settings":null,"status":null}');
  });

  test('the settings are null until the first answer, then follow every change, and stop when the view goes', async () => {
    const handlers: ((settings: DesktopSettings) => void)[] = [];
    const stop = vi.fn();
    let answer!: (settings: DesktopSettings) => void;
    const settings: SettingsAdapter = {
      get: () => new Promise((resolve) => (answer = resolve)),
      set: async () => ({}) as DesktopSettings,
      onChange: (handler) => {
        handlers.push(handler);
        return stop;
      },
    };
    const host: AppHost = { settings };
    const { container, unmount } = render(<AppHostContext.Provider value={host}><Shown /></AppHostContext.Provider>);
    expect(container.textContent).toBe('{"settings":null,"status":null}');
    await act(async () => answer({ sounds: true } as DesktopSettings));
    expect(container.textContent).toBe('{"settings":{"sounds":true},"status":null}');
    act(() => handlers[0]!({ sounds: false } as DesktopSettings));
    expect(container.textContent).toBe('{"settings":{"sounds":false},"status":null}');
    unmount();
    expect(stop).toHaveBeenCalledOnce();
  });

  test('a first answer that arrives after a change is older than it and is dropped', async () => {
    let answer!: (status: never) => void;
    let change!: (status: never) => void;
    const sources = {
      status: () => new Promise<never>((resolve) => (answer = resolve)),
      onStatus: (handler: (status: never) => void) => {
        change = handler;
        return () => {};
      },
    } as unknown as AppHost['sources'];
    const { container } = render(<AppHostContext.Provider value={{ sources }}><Shown /></AppHostContext.Provider>);
    act(() => change({ state: 'paused' } as never));
    await act(async () => answer({ state: 'on' } as never));
    expect(container.textContent).toBe('{"settings":null,"status":{"state":"paused"}}');
  });
});

function UsesApi() {
  return <span>{useApi().mode}</span>;
}

test('the API client comes from the nearest provider, and without one useApi says what is missing', () => {
  const client = { mode: 'http' } as ApiClient;
  expect(render(<ApiContext.Provider value={client}><UsesApi /></ApiContext.Provider>).container.textContent).toBe('http');
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => render(<UsesApi />)).toThrow('useApi needs an ApiContext provider');
});

test('the settings adapter passes changes on and brings back the program’s refusal as it is', async () => {
  const { native, bridge } = hosts('pip');
  native.handle('settings_get', () => desktopSettings({ sounds: true }));
  native.handle('settings_set', (args) => {
    if ((args.change as { talkKey?: string }).talkKey === 'F13') throw new Refusal('That key can’t be used for talking.');
    return desktopSettings({ sounds: false });
  });
  const { settings } = pipHost(bridge);
  await expect(settings!.get()).resolves.toEqual(desktopSettings({ sounds: true }));
  await expect(settings!.set({ sounds: false })).resolves.toEqual(desktopSettings({ sounds: false }));
  await expect(settings!.set({ talkKey: 'F13' })).rejects.toBe('That key can’t be used for talking.');
  const heard: unknown[] = [];
  const stop = settings!.onChange((value) => heard.push(value));
  await settle();
  native.emit('desktop-settings', desktopSettings({ talkKey: 'first' }));
  await settle();
  stop();
  native.emit('desktop-settings', desktopSettings({ talkKey: 'after' }));
  await settle();
  expect(heard).toEqual([desktopSettings({ talkKey: 'first' })]);
});

test('the updates adapter hears ready updates meant for its own window only, and passes a refused restart on', async () => {
  const { native, bridge } = hosts('main');
  native.handle('update_restart', () => 'saving');
  native.handle('update_state', () => ({ version: '1.4.0', enabled: false, ready: null }));
  const { updates } = mainHost(bridge, {});
  const heard: ReadyUpdate[] = [];
  updates!.onReady((update) => heard.push(update));
  await settle();
  const update = { version: '1.5.0', notes: null, asked: false, installed: true };
  native.emit('update-ready', update, 'pip');
  native.emit('update-ready', update, 'main');
  await settle();
  expect(heard).toEqual([update]);
  await expect(updates!.restart()).resolves.toBe('saving');
  await expect(updates!.state()).resolves.toEqual({ version: '1.4.0', enabled: false, ready: null });
});

describe('the sources adapter', () => {
  test('a second change starts only after the first has answered, even when the first failed', async () => {
    const { native, bridge } = hosts();
    const order: string[] = [];
    let release: () => void = () => {};
    native.handle('source_set', async (args) => {
      order.push(`start ${String(args.key)}`);
      if (args.key === 'codex') {
        await new Promise<void>((resolve) => (release = resolve));
        order.push('refuse codex');
        throw new Refusal('Quillon could not save its settings.');
      }
      order.push(`done ${String(args.key)}`);
      return desktopStatus();
    });
    const sources = mainHost(bridge, {}).sources!;
    const first = sources.set('codex', true);
    const second = sources.set('cursor', false);
    await settle();
    expect(order).toEqual(['start codex']);
    release();
    await expect(first).rejects.toBe('Quillon could not save its settings.');
    await second;
    expect(order).toEqual(['start codex', 'refuse codex', 'start cursor', 'done cursor']);
  });

  test('the watched list carries each row\'s source key, in both windows', async () => {
    const { native, bridge } = hosts('pip');
    native.handle('watch_list', () => [
      { path: '/home/maya/Notes', kind: 'folder', found: true },
      { path: '/home/maya/Vault', kind: 'obsidian', found: false },
      { path: '/home/maya/.claude', kind: 'claude_code', found: true, hook: false },
    ]);
    const rows = await pipHost(bridge).sources!.list();
    expect(rows.map((row) => row.key)).toEqual(['folder:/home/maya/Notes', 'vault:/home/maya/Vault', 'claude_code']);
  });
});
