// The live text of this window: at most one meeting's at a time. Audio starts before the service
// has named the recording, so the first frames wait here (the last 10 s of them) until the
// client can start; a newer meeting, another cortel or the meeting's note arriving ends it. The
// main window's cortel provider makes the hub and hands it down, so that a reload of the data
// (which starts the app controller over) keeps the meeting's live text.
import { createContext, useContext, useSyncExternalStore } from 'react';
import type { ApiClient } from '../../api/client';
import { makeStore, type Store } from '../../controller/store';
import { freshView, startLiveClient, type LiveClient, type LiveFrame, type LiveView } from './live-client';
import type { SocketMaker } from './speech-socket';
import { audioMs } from './speech-socket';

export interface LiveState {
  recordingId: string;
  view: LiveView;
  /** The recording was stopped; the view stays until the note arrives. */
  stopped: boolean;
}

/** A store of the window's live state, as views read it. */
export interface LiveStore {
  get: () => LiveState | null;
  set: (state: LiveState | null) => void;
  subscribe: (listener: () => void) => () => void;
}

export interface LiveTextHub {
  live: LiveStore;
  expectLive: () => void;
  liveFrame: (frame: LiveFrame) => void;
  startLive: (recordingId: string, resume?: boolean) => void;
  cancelLive: () => void;
  stopLive: () => Promise<void>;
  /** The cortel now current in this window: live text of another one ends. */
  cortelIs: (cortelId: string) => void;
  /** The meeting's note is here: its live state goes. */
  noteArrived: (recordingId: string) => void;
}

/** Frames kept while the service has not yet named the recording. */
const EARLY_MS = 10_000;

export const liveKey = (recordingId: string) => `qv.recording.live.${recordingId}`;

function liveStore(): LiveStore {
  const store: Store<{ state: LiveState | null }> = makeStore({ state: null as LiveState | null });
  return {
    get: () => store.get().state,
    set: (state) => store.set({ state }),
    subscribe: store.subscribe,
  };
}

export function liveTextHub(client: ApiClient, currentCortel: () => string, socket?: SocketMaker): LiveTextHub {
  const live = liveStore();
  let running: LiveClient | null = null;
  /** The start last asked for: its client's views reach the state until another starts. */
  let latest: symbol | null = null;
  let cortel: string | null = null;
  let early: LiveFrame[] = [];
  let earlyDropped = false;
  let awaiting = false;

  const drop = () => {
    running?.drop();
    running = null;
  };

  function cancelLive(): void {
    drop();
    cortel = null;
    early = [];
    awaiting = false;
    live.set(null);
  }

  return {
    live,
    expectLive() {
      early = [];
      earlyDropped = false;
      awaiting = true;
    },
    liveFrame(frame) {
      if (running) {
        running.frame(frame);
        return;
      }
      if (!awaiting) return;
      early.push(frame);
      const newest = frame.startMs + audioMs(frame.base64);
      const kept = early.filter((held) => newest - held.startMs <= EARLY_MS);
      if (kept.length < early.length) {
        early = kept;
        earlyDropped = true;
      }
    },
    startLive(recordingId, resume = false) {
      if (resume && running && live.get()?.recordingId === recordingId) return;
      awaiting = false;
      drop();
      cortel = currentCortel();
      const incomplete = earlyDropped;
      live.set({ recordingId, view: freshView(!incomplete), stopped: false });
      const mine = Symbol(recordingId);
      latest = mine;
      const started = startLiveClient({
        client,
        recordingId,
        resume,
        incomplete,
        ...(socket ? { socket } : {}),
        onView: (view) => {
          const state = live.get();
          if (latest === mine && state?.recordingId === recordingId) live.set({ ...state, view });
        },
      });
      running = started;
      for (const frame of early) started.frame(frame);
      early = [];
      earlyDropped = false;
    },
    cancelLive,
    async stopLive() {
      const stopping = running;
      running = null;
      awaiting = false;
      early = [];
      const state = live.get();
      if (state) live.set({ ...state, stopped: true });
      await stopping?.stop();
    },
    cortelIs(cortelId) {
      if (cortel !== null && cortel !== cortelId) cancelLive();
    },
    noteArrived(recordingId) {
      if (live.get()?.recordingId === recordingId) live.set(null);
    },
  };
}

/** The live text hub of the main window, handed down by its cortel provider. */
export const LiveText = createContext<LiveTextHub | null>(null);

/** The window's live text hub; only the main window, under its cortel provider, has one. */
export function useLiveText(): LiveTextHub {
  const hub = useContext(LiveText);
  if (!hub) throw new Error('useLiveText needs the cortel provider');
  return hub;
}

/** The window's live state for a view, current with every change. */
export function useLiveState(live: LiveStore): LiveState | null {
  return useSyncExternalStore(live.subscribe, live.get);
}

/** One plain fact of the live state: the view draws again only when that fact changes, not with
 * each partial line (several a second). */
export function useLiveFact<T extends string | number | boolean | null>(live: LiveStore, fact: (state: LiveState | null) => T): T {
  return useSyncExternalStore(live.subscribe, () => fact(live.get()));
}
