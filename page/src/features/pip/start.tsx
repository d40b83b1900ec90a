// What the quick bar's window runs when its script loads: the API client, the bridge object and
// the quick bar's root, and nothing of the main window's app but the slices it is handed.
import { desktopClient } from '../../api/desktop';
import type { WindowFeatures } from '../../controller/controller';
import { mount } from '../../kit/mount';
import { makeNative } from '../../bridge/native';
import { announceSignedOut } from '../../bridge/session-ends';
import { desktopTransport } from '../../bridge/transport';
import { PipRoot } from './PipRoot';

/** Starts the quick bar with the slices its controller composes, which the shell's table declares. */
export function start(features: WindowFeatures): void {
  document.documentElement.classList.add('pip');
  const client = desktopClient(localStorage, { onSignedOut: announceSignedOut });
  mount(<PipRoot client={client} features={features} native={makeNative(desktopTransport())} />);
}
