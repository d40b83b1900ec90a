// Switching, adding or leaving a cortel, and signing out, all drop what this window holds of the
// current cortel. A recording that is running or still being saved would be lost with it, so
// they ask first.
import { meetingUploadsRunning, recoveryRunning } from '../domain/recording/counters';
import type { Ctx } from './types';

export interface GuardRefusal {
  sentence: string;
  /** Only on the web site: the meeting that is still saving lives in this page alone. */
  web: boolean;
}

/** An error that carries the guard's sentence, for callers that show a thrown error's text. */
export class Refused extends Error {
  override readonly name = 'Refused';
}

/** Why `doing` ("switching cortels", "signing out", …) must wait, or null when it may go on. */
export async function guard(ctx: Ctx, doing: string): Promise<GuardRefusal | null> {
  const { rec, session } = ctx.store.get();
  const refuse = (sentence: string, web = false) => ({ sentence, web });
  if (rec.phase === 'on' || ctx.controls.current !== null) return refuse(`Stop the recording before ${doing}.`);
  if (rec.phase === 'processing') {
    return refuse(`Quillon is still working on your recording. Try ${doing} again when it is done.`);
  }
  if (recoveryRunning() > 0) return refuse('Quillon is finishing a recording from before it closed.');
  const capture = ctx.host.capture;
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
    if ((await capture.pending(session.cortel.id)) > 0) {
      return refuse(`Quillon is still saving your last recording. Try ${doing} again when it is done.`);
    }
  } catch (error) {
    console.error('Could not ask the desktop whether a recording is still being saved', error);
    return refuse(`Quillon couldn’t check whether a recording is still being saved. Try ${doing} again.`);
  }
  return null;
}
