// Who finishes a recording, and what the page is still busy with. One recording is finished by
// one holder at a time (the recorder's stop, its reload path, a recovery, a voice-note reader):
// a newer claim retires the older holder, which notices at its next check and gives up quietly.
// The app controller reads them before it lets the person switch cortels or sign out.

const claims = new Map<string, symbol>();

/** A recovery asked for: until it has looked at what an earlier run left, nobody knows whether it
 * finishes anything. */
interface Recovery {
  finishing: boolean;
  /** Settles once it finishes something, or ends. */
  known: Promise<void>;
  know: () => void;
}
const recoveries = new Set<Recovery>();

export interface Claim {
  /** Whether this holder is still the one finishing the recording. */
  current: () => boolean;
  /** Lets go of the recording, unless a newer holder has taken it meanwhile. */
  release: () => void;
}

export function claim(recordingId: string): Claim {
  const token = Symbol(recordingId);
  claims.set(recordingId, token);
  return {
    current: () => claims.get(recordingId) === token,
    release: () => {
      if (claims.get(recordingId) === token) claims.delete(recordingId);
    },
  };
}

/** Recordings of this page still being handed to the service. */
export function meetingUploadsRunning(): number {
  return claims.size;
}

/** Recoveries of recordings kept from before the app closed, still running. */
export function recoveryRunning(): number {
  return recoveries.size;
}

export interface RecoveryCount {
  /** It found a recording of this person to finish. */
  finishing: () => void;
  /** It ended (once counts). */
  end: () => void;
}

/** Counts a recovery as running from now until it ends. */
export function recoveryBegin(): RecoveryCount {
  let know = () => {};
  const known = new Promise<void>((resolve) => {
    know = resolve;
  });
  const recovery: Recovery = { finishing: false, known, know };
  recoveries.add(recovery);
  return {
    finishing: () => {
      recovery.finishing = true;
      recovery.know();
    },
    end: () => {
      recoveries.delete(recovery);
      recovery.know();
    },
  };
}

/** Whether a recovery finishes a recording from before the app closed: true as soon as one
 * does; false once none is left that could. A recovery that is still looking is waited for, so
 * that a look that finds nothing holds nothing up. */
export async function recoveryFinishing(): Promise<boolean> {
  for (;;) {
    const now = [...recoveries];
    if (now.some((recovery) => recovery.finishing)) return true;
    if (now.length === 0) return false;
    await Promise.race(now.map((recovery) => recovery.known));
  }
}

/** Forgets every claim and recovery: for tests, which share one page. */
export function resetRecordingWork(): void {
  claims.clear();
  recoveries.clear();
}
