import { vi } from 'vitest';

// Animation frames and media queries under the test's control: frames run only when a test says
// so, at the time it gives, and the system's motion and colour preferences are what it sets.

let pending = new Map<number, FrameRequestCallback>();
let handles = 0;
export const media = { reducedMotion: false, dark: false };

export function controlFrames(): void {
  pending = new Map();
  media.reducedMotion = false;
  media.dark = false;
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
    pending.set(++handles, callback);
    return handles;
  });
  vi.stubGlobal('cancelAnimationFrame', (handle: number) => pending.delete(handle));
  vi.spyOn(window, 'matchMedia').mockImplementation((query: string) => ({
    matches: query.includes('reduced-motion') ? media.reducedMotion : query.includes('dark') ? media.dark : false,
    media: query,
    onchange: null,
    addEventListener: () => {},
    removeEventListener: () => {},
    addListener: () => {},
    removeListener: () => {},
    dispatchEvent: () => false,
  }));
}

/** How many frames are waiting to run. */
export function framesWaiting(): number {
  return pending.size;
}

/** Runs the frames requested so far at the time `now` (ms). */
export function runFrame(now: number): void {
  const due = [...pending.values()];
  pending = new Map();
  for (const callback of due) callback(now);
}
