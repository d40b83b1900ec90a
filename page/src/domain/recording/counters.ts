// Who finishes a recording, and what the page is still busy with. One recording is finished by
// one holder at a time (the recorder's stop, its reload path, a recovery, a voice-note reader):
// a newer claim retires the older holder, which notices at its next check and gives up quietly.
// The app controller reads the two counts before it lets the person switch cortels or sign out.

const claims = new Map<string, symbol>();
let recoveries = 0;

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
  return recoveries;
}

/** Counts a recovery as running until the returned function is called (once counts). */
export function recoveryBegin(): () => void {
  recoveries += 1;
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    recoveries -= 1;
  };
}

/** Forgets every claim and recovery: for tests, which share one page. */
export function resetRecordingWork(): void {
  claims.clear();
  recoveries = 0;
}
