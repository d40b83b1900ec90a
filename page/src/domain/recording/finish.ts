// Ending a meeting at the service: the last parts, then the stop, tried again on the retry
// schedule until the service takes it. The desktop keeps the audio until the service has
// accepted the stop, so a meeting whose stop never gets through is finished on a later run.
import { ApiError, type ApiClient } from '../../api/client';
import { toast } from '../../kit/toast';
import type { CaptureSession } from '../../bridge/host';
import { claim } from './counters';
import { followIntoNotes, type RecordingReports } from './follow';
import { retryDelay, wait } from './schedule';
import { handedOver } from './tell';
import type { Uploader } from './uploader';

/** One meeting being recorded or finished, as the recorder holds it. */
export interface MeetingHandle extends Pick<CaptureSession, 'stop' | 'pause' | 'resume' | 'level' | 'handedOver' | 'clock'> {
  recordingId: string;
  uploader: Uploader;
}

export interface FinishOptions {
  /** The recorder found the meeting stopping after a reload: a stop the service already took counts. */
  afterReload: boolean;
  /** Go to the meeting's page once its note is ready. */
  openNote: boolean;
  /** Whether the host can attach again to recordings the desktop keeps. */
  canReattach: boolean;
}

const GONE = 'A meeting couldn’t be saved: it was removed or belongs to another cortel.';
const LATER = 'Your last meeting isn’t saved yet. Quillon will finish it the next time it opens.';
const UNFOLLOWED = 'Your recording is saved, but Quillon couldn’t follow it into notes. Check back in a minute.';

const savingId = (id: string) => `saving-${id}`;

async function stopAtService(client: ApiClient, handle: MeetingHandle, afterReload: boolean): Promise<void> {
  await handle.uploader.flush();
  try {
    await client.call('stopRecording', { params: { id: handle.recordingId } });
  } catch (error) {
    const stoppedAlready = error instanceof ApiError && error.status === 409 && (afterReload || handle.uploader.stopped());
    if (!stoppedAlready) throw error;
  }
}

export async function finishMeeting(
  client: ApiClient,
  handle: MeetingHandle,
  options: FinishOptions,
  reports: RecordingReports,
): Promise<void> {
  const id = handle.recordingId;
  const mine = claim(id);
  let saving = false;
  for (let attempt = 0; ; attempt++) {
    try {
      await stopAtService(client, handle, options.afterReload);
      break;
    } catch (error) {
      if (!mine.current()) return;
      handedOver(handle, false);
      if (error instanceof ApiError && (error.status === 403 || error.status === 404)) {
        console.error(`The meeting ${id} is gone or not this person’s, and is given up`);
        handedOver(handle, true);
        toast.dismiss(savingId(id));
        mine.release();
        reports.clearBar(id);
        toast.error(GONE);
        return;
      }
      console.error(`Could not hand the meeting ${id} to the server; trying again`, error);
      if (!saving) {
        saving = true;
        toast('Saving your last meeting…', { id: savingId(id), duration: Infinity });
        reports.clearBar(id);
      }
      await wait(retryDelay(attempt));
      if (!mine.current()) return;
      if (!reports.viewPresent() && options.canReattach) {
        toast.dismiss(savingId(id));
        toast(LATER, { id: `finishes-${id}` });
        mine.release();
        return;
      }
    }
  }
  if (!mine.current()) return;
  handedOver(handle, true);
  toast.dismiss(savingId(id));
  mine.release();
  try {
    await followIntoNotes(client, id, options.openNote, reports);
  } catch (error) {
    console.error('Could not follow the saved recording into notes', error);
    reports.clearBar(id);
    toast.error(UNFOLLOWED);
  }
}
