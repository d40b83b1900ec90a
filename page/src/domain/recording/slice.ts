// The window's recording as a slice: its phase and clock as the recorder views keep them, the
// controls of the recording open in this window, and the meeting notes that came while it
// recorded. The headers, the ask box (in the main window and the quick bar), the chat-first
// shell, the meetings and home read it; the controller's own moves (switching, adding or leaving
// a cortel, signing out) ask its guard first.
import type { Meeting } from '../../api/records';
import { defineSlice } from '../../controller/slice';
import { setterOf } from '../../controller/store';
import { whyWait } from './guard';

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

export interface RecordingState {
  rec: RecState;
  /** Finished meeting notes by the service's recording id. */
  liveNotes: Record<string, Meeting>;
}

export const recordingSlice = defineSlice({
  key: 'recording',
  needs: [],
  initial: (): RecordingState => ({ rec: idleRec, liveNotes: {} }),
  actions: (ctx) => {
    const recordingControls: { current: RecordingControls | null } = { current: null };
    return {
      setRec: setterOf(ctx.state, 'rec'),
      recordingControls,
      /** Keeps a meeting note that arrived while this window recorded. */
      keepLiveNote(note: Meeting): void {
        ctx.state.set((state) => ({ liveNotes: { ...state.liveNotes, [note.recordingId]: note } }));
      },
      guard: (doing: string) =>
        whyWait(
          { rec: ctx.state.get().rec, controls: recordingControls.current, cortelId: ctx.data.get().session.cortel.id, host: ctx.host },
          doing,
        ),
    };
  },
});

declare module '../../controller/slice' {
  interface Slices {
    recording: typeof recordingSlice;
  }
}
