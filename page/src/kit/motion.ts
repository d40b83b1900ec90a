import { useMedia } from './media';

/** Whether the system asks for reduced motion; every animation of the page then holds still. */
export function useReducedMotion(): boolean {
  return useMedia('(prefers-reduced-motion: reduce)');
}

/** Calls `frame` on every animation frame with the milliseconds since the loop began, until it
 * answers false or the returned stop function runs. */
export function startFrames(frame: (elapsedMs: number) => boolean): () => void {
  let handle = 0;
  let begin: number | null = null;
  const step = (now: number) => {
    begin ??= now;
    if (frame(now - begin)) handle = requestAnimationFrame(step);
  };
  handle = requestAnimationFrame(step);
  return () => cancelAnimationFrame(handle);
}

/** Calls `frame` on every animation frame while the page is shown; a hidden page draws no frames,
 * and `resumed` runs each time the loop starts again. Gives the function that stops the loop. */
export function framesWhileShown(frame: (now: number) => void, resumed: () => void = () => {}): () => void {
  let handle = 0;
  const step = (now: number) => {
    frame(now);
    handle = requestAnimationFrame(step);
  };
  const run = () => {
    cancelAnimationFrame(handle);
    resumed();
    if (!document.hidden) handle = requestAnimationFrame(step);
  };
  run();
  document.addEventListener('visibilitychange', run);
  return () => {
    cancelAnimationFrame(handle);
    document.removeEventListener('visibilitychange', run);
  };
}
