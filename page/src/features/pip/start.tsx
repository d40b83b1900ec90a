// What the quick bar's window runs when its script loads: the bridge object and the quick bar's
// root, and nothing of the main window's app.
import { mount } from '../../shell/mount';
import { makeNative } from '../../shell/native';
import { desktopTransport } from '../../shell/transport';
import { PipRoot } from './PipRoot';

export function start(): void {
  document.documentElement.classList.add('pip');
  mount(<PipRoot native={makeNative(desktopTransport())} />);
}
