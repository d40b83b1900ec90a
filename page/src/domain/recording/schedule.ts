// How long the page waits between tries of work that must reach the service in the end: a
// meeting's stop, a voice note's reading. Coming back online cuts a wait short, since that is
// when a try is most likely to go through.

const WAITS_MS: readonly number[] = [30_000, 60_000, 120_000, 300_000];

/** The pause before try `attempt` (0, 1, 2, …): 30 s, 60 s, 120 s, then 300 s every time. */
export function retryDelay(attempt: number): number {
  return WAITS_MS[Math.min(Math.max(0, attempt), WAITS_MS.length - 1)]!;
}

/** Resolves after `ms`, or as soon as the browser says it is online again, or the signal aborts. */
export function wait(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal?.aborted) {
      resolve();
      return;
    }
    const done = () => {
      clearTimeout(timer);
      globalThis.removeEventListener?.('online', done);
      signal?.removeEventListener('abort', done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    globalThis.addEventListener?.('online', done);
    signal?.addEventListener('abort', done);
  });
}

/** True when the promise resolves within `ms`; false when the time passes first or it rejects. */
export function within(promise: Promise<unknown>, ms: number): Promise<boolean> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), ms);
    promise.then(
      () => {
        clearTimeout(timer);
        resolve(true);
      },
      () => {
        clearTimeout(timer);
        resolve(false);
      },
    );
  });
}
