import { act, cleanup, render } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { MemoryStore } from '../../../tests/unit/memory-store';
import { fakeNative } from '../../shell/fakeNative';
import { makeNative } from '../../shell/native';
import { announceSignedOut } from '../../shell/session-ends';
import { PipRoot } from './PipRoot';
import { desktopStatus } from '../../../tests/unit/desktop-records';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(cleanup);

test('when the quick bar’s session ends, the desktop hears "ended" first, then the main window hears of it', async () => {
  const native = fakeNative('pip');
  native.handle('sources_signed_out', () => desktopStatus());
  const bridge = makeNative(native.transport, {
    userAgent: () => 'Linux',
    notificationPermission: () => null,
    requestNotificationPermission: async () => 'denied',
  });
  render(<PipRoot native={bridge} store={new MemoryStore()} />);
  await act(async () => {
    announceSignedOut();
    for (let i = 0; i < 10; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  });
  const sent = native.calls.map((call) => [call.cmd, 'args' in call ? call.args : null]);
  expect(sent).toEqual([
    ['sources_signed_out', { how: 'ended' }],
    ['plugin:event|emit_to', { target: 'main', event: 'session-ended', payload: null }],
  ]);
});
