// The page's side of recording: one recording becomes a `CaptureSession` with plain methods, the
// messages of its channel become chunks, live frames and a level, and failures and warnings are
// shown. Everything that must outlive the page is held by the native recorder; this keeps only
// each session's listener.
import { toast } from '../kit/toast';
import { macLike, type AttachedCapture, type CaptureAdapter, type CaptureChunk, type CaptureSession } from './host';
import type { Native } from './native';
import type { CaptureInfo, CaptureKind, CaptureMessage, Clock } from './records';

/** Recordings whose failure this page has shown: the desktop hands a held failure to the next
 * attach as well, and the person has heard it already. */
const failureShown = new Set<string>();

/** The desktop's warnings that it can't write a recording's parts to disk, and that it can again. */
export const DISK_FULL = "Quillon can't keep this recording on disk, so it would not survive Quillon closing.";
export const DISK_BACK = 'Quillon can keep this recording on disk again.';
export const DISK_ADVICE = 'Free some space on this computer’s disk: this goes away once the recording is kept on disk again.';
/** The disk warning's sentence about parts that neither reached the service nor the disk. */
export const memoryOnly = (count: number) =>
  count === 1
    ? 'One part of it hasn’t reached Quillon yet and is kept only in memory: it is lost if Quillon closes now.'
    : `${count} parts of it haven’t reached Quillon yet and are kept only in memory: they are lost if Quillon closes now.`;

/** The disk warning of one recording: on screen while the disk refuses its parts, or while a part
 * that came meanwhile has reached neither the service nor the disk. */
function diskWarning() {
  let id: string | null = null;
  let full = false;
  const inMemory = new Set<number>();
  const show = () => {
    const toastId = `disk-${id ?? 'recording'}`;
    if (!full && inMemory.size === 0) {
      toast.dismiss(toastId);
      return;
    }
    const lines = [full ? `${DISK_FULL} ${DISK_ADVICE}` : DISK_BACK, ...(inMemory.size > 0 ? [memoryOnly(inMemory.size)] : [])];
    toast.error(lines.join(' '), { id: toastId, duration: Infinity });
  };
  return {
    name: (named: string) => void (id = named),
    warned: (message: string): boolean => {
      if (message !== DISK_FULL && message !== DISK_BACK) return false;
      full = message === DISK_FULL;
      show();
      return true;
    },
    /** A part came: while the disk refuses parts, it is only in memory until the service has it. */
    came: (index: number) => {
      if (!full) return;
      inMemory.add(index);
      show();
    },
    reached: (index: number) => {
      if (inMemory.delete(index)) show();
    },
    /** The recording is handed over: nothing of it is kept any more. */
    over: () => {
      full = false;
      inMemory.clear();
      show();
    },
  };
}

interface Listener {
  handle: (message: CaptureMessage) => void;
  disk: ReturnType<typeof diskWarning>;
  /** Settles once the last chunk or a failure has come, or the recording was found ended. */
  done: Promise<void>;
  end: () => void;
  level: () => number;
  /** Names the recording once its id is known, so its failure is shown once. */
  name: (id: string) => void;
}

function listener(onChunk: (chunk: CaptureChunk) => void, onFrame?: (frame: unknown) => void, onFailed?: (message: string) => void): Listener {
  let level = 0;
  let id: string | null = null;
  let ended = false;
  let failedBeforeNamed: string | null = null;
  const disk = diskWarning();
  let finish!: () => void;
  const done = new Promise<void>((resolve) => (finish = resolve));
  const end = () => {
    ended = true;
    finish();
  };
  const fail = (message: string) => {
    if (!ended && (id === null || !failureShown.has(id))) {
      if (id === null) failedBeforeNamed = message;
      else failureShown.add(id);
      if (onFailed) onFailed(message);
      else toast.error(message);
    }
    end();
  };
  return {
    handle: (message) => {
      switch (message.event) {
        case 'failed':
          fail(message.data.message);
          break;
        case 'warning':
          if (!disk.warned(message.data.message)) toast(message.data.message);
          break;
        case 'frame':
          onFrame?.(message.data);
          break;
        case 'level':
          level = Math.max(message.data.mic, message.data.system);
          break;
        case 'chunk': {
          disk.came(message.data.index);
          onChunk(message.data);
          if (message.data.last) end();
          break;
        }
      }
    },
    done,
    end,
    disk,
    level: () => level,
    name: (named) => {
      id = named;
      disk.name(named);
      if (failedBeforeNamed !== null) failureShown.add(named);
    },
  };
}

/** A command's promise without its empty reply; its refusal reaches the caller unchanged. */
const done = (call: Promise<unknown>): Promise<void> => call.then(() => undefined);

function session(native: Native, id: string, meters: boolean, heard: Listener): CaptureSession {
  return {
    id,
    ...(meters ? { level: heard.level } : {}),
    pause: () => done(native.capturePause(id)),
    resume: () => done(native.captureResume(id)),
    stop: async () => {
      await native.captureStop(id);
      // No bound: the desktop sends the last chunk, or makes up a failure when its recorder dies.
      await heard.done;
    },
    handedOver: (delivered) => {
      if (delivered) heard.disk.over();
      return done(native.captureHandedOver(id, delivered));
    },
    clock: (clock: Clock | null) => done(native.recordingClock(id, clock)),
    ack: (index) => {
      heard.disk.reached(index);
      return done(native.captureAck(id, index));
    },
  };
}

/** The native error of a refused start, as an error whose message is the desktop's sentence. */
function startError(refused: unknown): Error {
  const message =
    typeof refused === 'string'
      ? refused
      : typeof refused === 'object' && refused !== null && typeof (refused as { message?: unknown }).message === 'string'
        ? (refused as { message: string }).message
        : 'Quillon could not start the recording.';
  return new Error(message, { cause: refused });
}

/** How many of the recordings the desktop holds for a cortel (`held`) have not reached the
 * service yet: not those of this window that still record (their parts go up as they come), nor
 * the one the pinned row shows (`shown`, being finished). */
export function unsentCount(held: number, captures: readonly CaptureInfo[], cortelId: string, shown: string | null): number {
  const here = captures.filter(
    (capture) =>
      (capture.clock === null || capture.clock.cortelId === cortelId) &&
      (!capture.stopping || (shown !== null && capture.clock?.recordingId === shown)),
  );
  return Math.max(0, held - here.length);
}

export function captureAdapter(native: Native): CaptureAdapter {
  return {
    liveAudio: macLike(native.platform),

    async start(kind: CaptureKind, onChunk, options = {}) {
      const heard = listener(onChunk, options.onFrame, options.onFailed);
      let started;
      try {
        started = await native.captureStart(kind, heard.handle, options.live === true);
      } catch (refused) {
        throw startError(refused);
      }
      heard.name(started.id);
      return session(native, started.id, started.meters, heard);
    },

    pending: (cortelId) => native.capturesHeld(cortelId),

    async unsent(cortelId, shown) {
      const [held, { captures }] = await Promise.all([native.capturesHeld(cortelId), native.recordingState()]);
      return unsentCount(held, captures, cortelId, shown);
    },

    async held(kind, cortelId) {
      const { captures } = await native.recordingState();
      return captures.some(
        (capture) =>
          capture.kind === kind && capture.clock !== null && (cortelId === undefined || capture.clock.cortelId === cortelId),
      );
    },

    async attach(cortelId, onChunk, options = {}) {
      const { captures } = await native.recordingState();
      const attached: AttachedCapture[] = [];
      for (const capture of captures) {
        if (capture.clock === null || capture.clock.cortelId !== cortelId) continue;
        const heard = listener((chunk) => onChunk(chunk, capture.id), options.onFrame);
        heard.name(capture.id);
        const reply = await native.captureAttach(capture.id, heard.handle);
        if (reply === null) continue;
        // A recording that no longer runs sends nothing more than what it re-sent.
        if (reply.stopping) heard.end();
        attached.push({
          id: capture.id,
          kind: reply.kind,
          clock: reply.clock,
          stopRequested: reply.stopRequested,
          stopping: reply.stopping,
          flushed: reply.flushed,
          session: session(native, capture.id, reply.meters, heard),
        });
      }
      return attached;
    },
  };
}
