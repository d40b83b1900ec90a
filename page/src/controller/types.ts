// The records the app controller keeps for the signed-in window of one cortel.
import type { ApiClient } from '../api/client';
import type { Meeting } from '../api/records';
import type { AppHost } from '../bridge/host';
import type { LiveTextHub } from '../domain/recording/live-hub';
import type { CortelData } from './loader';
import type { Store } from './store';

/** How the connection window of an outside app ended. */
export type WindowOutcome = 'connect' | 'close' | { type: string; message: string };

/** Opens the connection window for a sign-in token and tells how it ended. */
export type ConnectOpener = (token: string) => Promise<WindowOutcome>;

export type RecPhase = 'idle' | 'asking' | 'on' | 'processing';

/** The recording state of this window; the recorder views keep it current. */
export interface RecState {
  phase: RecPhase;
  paused: boolean;
  startedAt: number | null;
  pausedMs: number;
  pauseStarted: number | null;
  consent: boolean;
  recordingId: string | null;
  notice: string | null;
  what: string | null;
}

export const idleRec: RecState = {
  phase: 'idle',
  paused: false,
  startedAt: null,
  pausedMs: 0,
  pauseStarted: null,
  consent: false,
  recordingId: null,
  notice: null,
  what: null,
};

/** The controls of the recording open in this window, set by the recorder while it runs. */
export interface RecordingControls {
  stop: () => Promise<void>;
  pause?: () => Promise<void> | void;
  resume?: () => Promise<void> | void;
  /** The service's id of the recording, or null while it has no page yet. */
  recordingId: string | null;
}

type Loaded = Omit<CortelData, 'session' | 'today'>;

/** What the controller itself holds: the loaded data and the window's recording. Each feature's
 * own state lives in its slice. */
export interface ControllerState extends Loaded {
  session: CortelData['session'];
  today: CortelData['today'];
  rec: RecState;
  /** Finished meeting notes by the service's recording id. */
  liveNotes: Record<string, Meeting>;
}

/** What every action of the controller works with. */
export interface Ctx {
  store: Store<ControllerState>;
  client: ApiClient;
  host: AppHost;
  /** Hands freshly loaded data to the cortel provider, which starts the controller over. */
  reload: (data: CortelData) => void;
  /** Opens the sign-in window of an outside app; none gives the connection kit's own. */
  opener?: ConnectOpener;
  controls: { current: RecordingControls | null };
  /** The live text of this window's meeting. */
  hub: LiveTextHub;
  /** Aborted when the controller goes away. */
  life: AbortController;
  /** A running number for chat entry ids. */
  nextChatId: () => number;
  /** The ids of To check entries and groups answered in this window, the answer on its way or
   * given: a read of To check begun before the service had the answer still lists them, so every
   * read leaves them out. */
  answering: Set<string>;
}
