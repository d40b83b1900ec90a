// The microphone row of Settings › Desktop: a refused microphone offers the desktop's sound
// settings where the program can open them, and otherwise says where to look.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import type { MicrophoneState, PermissionStatus } from '../../bridge/records';
import { PrivacySection } from './desktop-device';

afterEach(cleanup);

const LISTENS = 'The quick bar listens only while you hold the talking key or click the mic.';
const REFUSED = 'Quillon can’t use the microphone. Allow it in your desktop’s sound settings: choose a microphone there and turn it on';

test.each<{ name: string; state: MicrophoneState; hint: string; button: string | null }>([
  { name: 'allowed', state: { status: 'granted', soundSettings: true }, hint: `Allowed. ${LISTENS}`, button: null },
  { name: 'refused, with sound settings to open', state: { status: 'denied', soundSettings: true }, hint: `${REFUSED}. ${LISTENS}`, button: 'Open sound settings' },
  {
    name: 'refused, with none',
    state: { status: 'denied', soundSettings: false },
    hint: `${REFUSED} (on GNOME, Settings → Sound → Input; elsewhere, a volume control such as pavucontrol). ${LISTENS}`,
    button: null,
  },
  { name: 'undecided', state: { status: 'not_determined', soundSettings: false }, hint: `${LISTENS} Your computer asks the first time.`, button: 'Allow' },
])('the microphone $name', async ({ state, hint, button }) => {
  render(<PrivacySection microphone={{ status: async () => state, allow: async () => state.status }} />);
  expect(await screen.findByText(hint)).toBeTruthy();
  expect(screen.queryAllByRole('button').map((shown) => shown.textContent)).toEqual(button ? [button] : []);
});

test('"Open sound settings" asks the program, which opens them, and the row shows what it answers', async () => {
  let status: PermissionStatus = 'denied';
  const allow = vi.fn(async () => status);
  render(<PrivacySection microphone={{ status: async () => ({ status, soundSettings: true }), allow }} />);
  const open = await screen.findByRole('button', { name: 'Open sound settings' });
  status = 'granted';
  fireEvent.click(open);
  expect(allow).toHaveBeenCalledTimes(1);
  expect(await screen.findByText(`Allowed. ${LISTENS}`)).toBeTruthy();
  expect(screen.queryByRole('button', { name: 'Open sound settings' })).toBeNull();
});
