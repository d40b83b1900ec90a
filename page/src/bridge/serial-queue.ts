// The one queue of the calls that change the capture state.

let tail: Promise<unknown> = Promise.resolve();

/** Runs `step` after every step queued before it has settled, and answers as the step does. The
 * calls that change the capture state go through here, so they reach the native side one at a
 * time and in the order asked; a failed step never holds up the ones after it. */
export function serialQueue<T>(step: () => Promise<T>): Promise<T> {
  const run = tail.then(step);
  tail = run.catch(() => {});
  return run;
}
