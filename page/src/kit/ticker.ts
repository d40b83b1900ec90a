// The one timer behind what changes with the time while a recording runs: its clocks, its level
// meter and its pulsing dot all move on the same ticks, a few times a second, so the page wakes
// and draws once per tick for all of them; nothing ticks while the page is hidden, and the first
// tick after it shows again comes at once, so a clock is right as soon as it is seen.
import { useEffect, useState } from 'react';

/** How often what moves with the time moves: often enough for the eye, rarely enough to cost nothing. */
export const TICK_MS = 200;

const listeners = new Set<(now: number) => void>();
let timer: ReturnType<typeof setInterval> | undefined;

function tick() {
  const now = Date.now();
  for (const listener of [...listeners]) listener(now);
}

function follow() {
  const wanted = listeners.size > 0 && !document.hidden;
  if (wanted && timer === undefined) timer = setInterval(tick, TICK_MS);
  else if (!wanted && timer !== undefined) {
    clearInterval(timer);
    timer = undefined;
  }
}

function shownOrHidden() {
  follow();
  if (!document.hidden) tick();
}

/** Calls `listener` with the time on every tick until the returned function runs. */
export function onTick(listener: (now: number) => void): () => void {
  if (listeners.size === 0) document.addEventListener('visibilitychange', shownOrHidden);
  listeners.add(listener);
  follow();
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0) document.removeEventListener('visibilitychange', shownOrHidden);
    follow();
  };
}

/** The time of the latest tick while `running` (milliseconds since the epoch); still otherwise. */
export function useTicks(running: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) return;
    setNow(Date.now());
    return onTick(setNow);
  }, [running]);
  return now;
}
