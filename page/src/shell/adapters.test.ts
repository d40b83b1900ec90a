import { expect, test } from 'vitest';
import { Refusal, fakeNative } from './fakeNative';
import { mainHost, pipHost } from './host';
import { makeNative } from './native';
import type { ReadyUpdate } from './records';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function bridgeFor(window: 'main' | 'pip') {
  const native = fakeNative(window);
  const bridge = makeNative(native.transport, {
    userAgent: () => 'Mozilla/5.0 (X11; Linux x86_64)',
    notificationPermission: () => null,
    requestNotificationPermission: async () => 'denied',
  });
  return { native, bridge };
}

test('the settings adapter passes changes on and brings back the program’s refusal as it is', async () => {
  const { native, bridge } = bridgeFor('pip');
  native.handle('settings_get', () => ({ sounds: true }));
  native.handle('settings_set', (args) => {
    if ((args.change as { talkKey?: string }).talkKey === 'F13') throw new Refusal('That key can’t be used for talking.');
    return { sounds: false };
  });
  const { settings } = pipHost(bridge);
  await expect(settings!.get()).resolves.toEqual({ sounds: true });
  await expect(settings!.set({ sounds: false })).resolves.toEqual({ sounds: false });
  await expect(settings!.set({ talkKey: 'F13' })).rejects.toBe('That key can’t be used for talking.');
  const heard: unknown[] = [];
  const stop = settings!.onChange((value) => heard.push(value));
  await settle();
  native.emit('desktop-settings', { sounds: 'first' });
  await settle();
  stop();
  native.emit('desktop-settings', { sounds: 'after' });
  await settle();
  expect(heard).toEqual([{ sounds: 'first' }]);
});

test('the updates adapter hears ready updates meant for its own window only, and passes a refused restart on', async () => {
  const { native, bridge } = bridgeFor('main');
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
