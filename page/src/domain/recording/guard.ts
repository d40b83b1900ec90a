// What a recording holds up: switching, adding or leaving a cortel and signing out drop what the
// window holds of the current cortel, so a recording that is running or still being saved makes
// them wait.
import type { AppHost } from '../../bridge/host';
import type { GuardRefusal } from '../../controller/guard';
import { meetingUploadsRunning, recoveryFinishing } from './counters';
import type { RecState, RecordingControls } from './slice';

export interface GuardFacts {
  rec: RecState;
  controls: RecordingControls | null;
  cortelId: string;
  host: AppHost;
}

/** Why `doing` ("switching cortels", "signing out", …) must wait, or null when it may go on. */
export async function whyWait({ rec, controls, cortelId, host }: GuardFacts, doing: string): Promise<GuardRefusal | null> {
  const refuse = (sentence: string, web = false) => ({ sentence, web });
  if (rec.phase === 'on' || controls !== null) return refuse(`Stop the recording before ${doing}.`);
  if (rec.phase === 'processing') {
    return refuse(`Quillon is still working on your recording. Try ${doing} again when it is done.`);
  }
  if (await recoveryFinishing()) return refuse('Quillon is finishing a recording from before it closed.');
  const capture = host.capture;
  if (!capture) {
    if (meetingUploadsRunning() > 0) {
      return refuse(
        `Quillon is still saving your last meeting. Keep this page open, and try ${doing} again when it is done.`,
        true,
      );
    }
    return null;
  }
  try {
    if ((await capture.pending(cortelId)) > 0) {
      return refuse(`Quillon is still saving your last recording. Try ${doing} again when it is done.`);
    }
  } catch (error) {
    console.error('Could not ask the desktop whether a recording is still being saved', error);
    return refuse(`Quillon couldn’t check whether a recording is still being saved. Try ${doing} again.`);
  }
  return null;
}
