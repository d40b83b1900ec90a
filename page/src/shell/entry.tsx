// What the main window runs when its script loads: the API client, the bridge object, and the
// main window's root.
import { desktopClient, tokenStored } from '../api/desktop';
import { preloadFirst } from './first-views';
import { MainRoot } from './main-root';
import { mount } from '../kit/mount';
import { makeNative } from '../bridge/native';
import { announceSignedOut } from '../bridge/session-ends';
import { desktopTransport } from '../bridge/transport';

export function start(): void {
  // Without a stored session the sign-in (or, in its own window, the first run) follows the
  // session check at once: its code loads with it. With one, the signed-in window's code comes
  // first.
  if (!tokenStored(localStorage))
    preloadFirst().catch((error: unknown) => console.error('Quillon could not load the sign-in views', error));
  const client = desktopClient(localStorage, { onSignedOut: announceSignedOut });
  const automatic = (sourceId: string) =>
    desktopClient(localStorage, { onSignedOut: announceSignedOut, captureSource: sourceId });
  mount(<MainRoot client={client} native={makeNative(desktopTransport())} automatic={automatic} />);
}
