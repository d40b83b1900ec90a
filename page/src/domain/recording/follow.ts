// Following a recording at the service until its notes exist: the event stream while it holds,
// then asking once a second.
import { ApiError, type ApiClient } from '../../api/client';
import type { Meeting, Recording } from '../../api/records';
import { toast } from '../../kit/toast';
import { wait } from './schedule';

const FINAL: readonly Recording['status'][] = ['done', 'failed', 'waiting_for_hours'];
const STREAM_TRIES = 3;
const POLL_MS = 1000;
/** A recording longer than this is more than the service turns into notes. */
const LONGEST_S = 4 * 60 * 60;

const isFinal = (recording: Recording | null): recording is Recording =>
  recording !== null && FINAL.includes(recording.status);

/** Follows a recording until its status is final and gives that record; every record on the
 * way goes to `onUpdate`. */
export async function followRecording(
  client: ApiClient,
  id: string,
  onUpdate: (recording: Recording) => void,
): Promise<Recording> {
  let latest: Recording | null = null;
  let failures = 0;
  while (failures < STREAM_TRIES) {
    let heard = false;
    let refused = false;
    try {
      await client.followRecording(id, (recording) => {
        heard = true;
        latest = recording;
        onUpdate(recording);
      });
    } catch (error) {
      refused = error instanceof ApiError;
    }
    if (isFinal(latest)) return latest;
    if (refused) break;
    failures = heard ? 0 : failures + 1;
    if (failures > 0 && failures < STREAM_TRIES) await new Promise((resolve) => setTimeout(resolve, 500 * failures));
  }
  for (;;) {
    const { recording } = await client.call('getRecording', { params: { id } });
    onUpdate(recording);
    if (isFinal(recording)) return recording;
    await wait(POLL_MS);
  }
}

/** What the recorder's state offers to the work that ends a recording. */
export interface RecordingReports {
  /** Clears the recording bar of this recording: phase idle, no recording id. */
  clearBar: (recordingId: string) => void;
  /** The processing bar's text. */
  progress: (text: string) => void;
  /** Hands a meeting note to the application's live notes (which warn about used hours). */
  addLiveNote: (note: Meeting) => void;
  /** Whether another recording than this one is open in this window. */
  otherOpen: (recordingId: string) => boolean;
  /** Whether the recorder view is still there. */
  viewPresent: () => boolean;
  /** Goes to a page of the app, by its hash. */
  go: (hash: string) => void;
}

export const noticeKey = (recordingId: string) => `qv.recording.notice.${recordingId}`;

const WAITING_FOR_HOURS =
  'Recording saved. You’ve used this month’s recording hours, so it will be transcribed when they reset or when you add an hours pack.';
const SILENT = 'This recording has no sound, so there are no notes. Record it again with Share tab audio on.';

/** Why a recording that ended without notes has none. */
export function noNotesLine(recording: Pick<Recording, 'status' | 'durationS' | 'message'>): string {
  if (recording.status === 'failed' && recording.durationS > LONGEST_S) {
    return 'This recording is longer than 4 hours, which is more than we can turn into notes. The audio is saved.';
  }
  if (recording.status === 'failed' && recording.message === SILENT) return recording.message;
  return 'The recording is saved, but it couldn’t be turned into notes. Try uploading it from Add to your cortel.';
}

/** Follows a handed-over recording until its note is there, and shows it. */
export async function followIntoNotes(
  client: ApiClient,
  recordingId: string,
  openNote: boolean,
  reports: RecordingReports,
): Promise<void> {
  try {
    sessionStorage.removeItem(noticeKey(recordingId));
  } catch {
    // Without session storage there is no notice to forget.
  }
  reports.progress('');
  const final = await followRecording(client, recordingId, (recording) => reports.progress(recording.progress));
  if (final.status !== 'done') {
    reports.clearBar(recordingId);
    if (final.status === 'waiting_for_hours') toast(WAITING_FOR_HOURS);
    else toast.error(`No notes from this recording. ${noNotesLine(final)}`);
    return;
  }
  const note = await client.call('getRecordingNote', { params: { id: recordingId } });
  reports.addLiveNote(note);
  reports.clearBar(recordingId);
  const hash = `#/meeting/${recordingId}`;
  if (openNote && !reports.otherOpen(recordingId)) {
    toast.success('Your meeting note is ready');
    reports.go(hash);
  } else {
    toast.success('Your meeting note is ready', { action: { label: 'Open', onClick: () => reports.go(hash) } });
  }
}
