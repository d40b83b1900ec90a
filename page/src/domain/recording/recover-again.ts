// Recovery of what an earlier run left is tried again while something is left: after a failed
// upload the audio would otherwise wait for the next start of the program. Tries follow the
// retry schedule while the person stays signed in (the caller's signal) and the computer is
// online; coming back online tries at once.
import type { Who } from '../../bridge/host';
import { retryDelay, wait } from './schedule';

export interface RecoverAgainDeps {
  recover: (who: Who, stop?: AbortSignal, show?: (text: string) => boolean) => Promise<string | null>;
  /** How many kept recordings recovery is still to finish for the person and cortel. */
  waiting: (who: Who) => Promise<number>;
  online?: () => boolean;
}

/** Resolves once the browser says it is online, or the signal aborts. */
function onceOnline(signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      globalThis.removeEventListener?.('online', done);
      signal.removeEventListener('abort', done);
      resolve();
    };
    globalThis.addEventListener?.('online', done);
    signal.addEventListener('abort', done);
  });
}

/** Recovers for `who` until nothing is left or the signal aborts. Kept voice notes' words go to
 * `words`, which answers whether a box took them; once the signal aborted, none does. */
export async function recoverAgain(deps: RecoverAgainDeps, who: Who, signal: AbortSignal, words: (text: string) => boolean): Promise<void> {
  const online = deps.online ?? (() => globalThis.navigator?.onLine !== false);
  for (let attempt = 0; !signal.aborted; attempt += 1) {
    if (!online()) await onceOnline(signal);
    if (signal.aborted) return;
    await deps.recover(who, signal, (text) => !signal.aborted && words(text)).catch((error: unknown) => {
      console.error('Could not look for recordings that an earlier run left', error);
      return null;
    });
    if (signal.aborted) return;
    let left: number;
    try {
      left = await deps.waiting(who);
    } catch (error) {
      console.error('Could not count the recordings an earlier run left', error);
      return;
    }
    if (left === 0 || signal.aborted) return;
    console.error(`${left} recordings an earlier run left haven’t reached Quillon yet; trying again`);
    await wait(retryDelay(attempt), signal);
  }
}
