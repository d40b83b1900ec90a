// What the main window runs when its script loads: the API client, the bridge object, and the
// main window's root.
import { desktopClient } from '../api/desktop';
import { MainRoot } from './main-root';
import { mount } from './mount';
import { makeNative } from './native';
import { announceSignedOut } from './session-ends';
import { desktopTransport } from './transport';

export function start(): void {
  const client = desktopClient(localStorage, { onSignedOut: announceSignedOut });
  const automatic = (sourceId: string) =>
    desktopClient(localStorage, { onSignedOut: announceSignedOut, captureSource: sourceId });
  mount(<MainRoot client={client} native={makeNative(desktopTransport())} automatic={automatic} />);
}
