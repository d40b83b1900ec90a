// What the main window runs when its script loads: the API client, the bridge object, and the
// main window's root.
import { desktopClient } from '../api/desktop';
import { preloadFirst } from './features';
import { MainRoot } from './main-root';
import { mount } from './mount';
import { makeNative } from './native';
import { announceSignedOut } from './session-ends';
import { desktopTransport } from './transport';

export function start(): void {
  // The sign-in or the first run may follow the session check at once: their code loads with it.
  preloadFirst().catch((error: unknown) => console.error('Quillon could not load the sign-in views', error));
  const client = desktopClient(localStorage, { onSignedOut: announceSignedOut });
  const automatic = (sourceId: string) =>
    desktopClient(localStorage, { onSignedOut: announceSignedOut, captureSource: sourceId });
  mount(<MainRoot client={client} native={makeNative(desktopTransport())} automatic={automatic} />);
}
