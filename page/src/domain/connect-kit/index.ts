// The door to the app-connection service's kit: its code loads the first time a connection
// starts, as a chunk of its own, so that no window pays for it before.
import { service } from '../../api/service';
import type { ConnectOpener } from '../../controller/types';

/** Opens the connection window for a sign-in token and tells how it ended. */
export const openConnectWindow: ConnectOpener = async (token) => {
  const { connectWindow } = await import('./window');
  return connectWindow(token, service.connect);
};
