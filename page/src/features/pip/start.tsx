// What the quick bar's window runs when its script loads: the API client, the bridge object and
// the quick bar's root, and nothing of the main window's app.
import { desktopClient } from '../../api/desktop';
import { mount } from '../../shell/mount';
import { makeNative } from '../../shell/native';
import { announceSignedOut } from '../../shell/session-ends';
import { desktopTransport } from '../../shell/transport';
import { PipRoot } from './PipRoot';

export function start(): void {
  document.documentElement.classList.add('pip');
  const client = desktopClient(localStorage, { onSignedOut: announceSignedOut });
  mount(<PipRoot client={client} native={makeNative(desktopTransport())} />);
}
