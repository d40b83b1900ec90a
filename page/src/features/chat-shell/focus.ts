import type { KeyboardEvent } from 'react';

/** The tab an arrow key moves to among the `count` tabs of `list`, from the tab at `from`, wrapping
 * round; null for any other key. The focus goes to that tab at once, not after the render: the tab
 * is drawn already, and a key pressed straight after must reach it. */
export function arrowToTab(event: KeyboardEvent, list: HTMLElement | null, from: number, count: number): number | null {
  const step = event.key === 'ArrowRight' ? 1 : event.key === 'ArrowLeft' ? -1 : 0;
  if (step === 0) return null;
  event.preventDefault();
  const next = (from + step + count) % count;
  list?.querySelectorAll<HTMLElement>('[role="tab"]')[next]?.focus();
  return next;
}
