// Two counts the recording views keep for the whole page, read by the app controller before it
// lets the person switch cortels or sign out: a recovery of recordings kept from before the app
// closed, and meeting uploads of this page that are still running (only on the web site, where
// no desktop program keeps the chunks).

export const recordingCounters = { recovery: 0, meetingUploads: 0 };

export type RecordingWork = keyof typeof recordingCounters;

/** Counts one piece of work as running until the returned function is called (once). */
export function running(work: RecordingWork): () => void {
  recordingCounters[work] += 1;
  let done = false;
  return () => {
    if (done) return;
    done = true;
    recordingCounters[work] -= 1;
  };
}
