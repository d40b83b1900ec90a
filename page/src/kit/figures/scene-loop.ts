import { useEffect, type DependencyList, type RefObject } from 'react';

// The frame loop of the larger scenes: it runs only while the page is visible and the drawing is
// on screen, so a scene scrolled away or behind another window costs nothing.

const longestFrame = 0.05;

/** Calls `frame` with the seconds the loop has run and those since the last frame (each frame
 * counting at most 0.05 s) until it answers false; pauses while hidden or off screen and starts
 * again with new `deps`. */
export function useSceneLoop(
  root: RefObject<Element | null>,
  active: boolean,
  frame: (t: number, dt: number) => boolean,
  deps: DependencyList,
): void {
  useEffect(() => {
    const element = root.current;
    if (!active || !element) return;
    let t = 0;
    let last: number | null = null;
    let handle = 0;
    let onScreen = true;
    let finished = false;
    const step = (now: number) => {
      const dt = Math.min(longestFrame, (now - (last ?? now)) / 1000);
      t += dt;
      last = now;
      if (frame(t, dt)) handle = requestAnimationFrame(step);
      else finished = true;
    };
    const wake = () => {
      cancelAnimationFrame(handle);
      last = null;
      if (!finished && onScreen && !document.hidden) handle = requestAnimationFrame(step);
    };
    const seen = typeof IntersectionObserver === 'undefined'
      ? null
      : new IntersectionObserver((entries) => {
        onScreen = entries.some((entry) => entry.isIntersecting);
        wake();
      });
    seen?.observe(element);
    document.addEventListener('visibilitychange', wake);
    wake();
    return () => {
      cancelAnimationFrame(handle);
      seen?.disconnect();
      document.removeEventListener('visibilitychange', wake);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, ...deps]);
}
