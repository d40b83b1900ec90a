// The records the app controller keeps for the signed-in window of one cortel.
import type { ApiClient } from '../api/client';
import type { AppHost } from '../bridge/host';
import type { CortelData } from './loader';
import type { Store } from './store';

/** How the connection window of an outside app ended. */
export type WindowOutcome = 'connect' | 'close' | { type: string; message: string };

/** Opens the connection window for a sign-in token and tells how it ended. */
export type ConnectOpener = (token: string) => Promise<WindowOutcome>;

/** What the controller itself holds: the loaded data. Each feature's own state, and the
 * window's recording, live in their slices. */
export type ControllerState = CortelData;

/** What every action of the controller works with. */
export interface Ctx {
  store: Store<ControllerState>;
  client: ApiClient;
  host: AppHost;
  /** Hands freshly loaded data to the cortel provider, which starts the controller over. */
  reload: (data: CortelData) => void;
  /** Opens the sign-in window of an outside app; none gives the connection kit's own. */
  opener?: ConnectOpener;
  /** Aborted when the controller goes away. */
  life: AbortController;
  /** A running number for chat entry ids. */
  nextChatId: () => number;
  /** The ids of To check entries and groups answered in this window, the answer on its way or
   * given: a read of To check begun before the service had the answer still lists them, so every
   * read leaves them out. */
  answering: Set<string>;
}
