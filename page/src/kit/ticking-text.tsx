import { useEffect, useRef } from 'react';
import { onTick } from './ticker';

/** A text that changes on the page's ticks, such as a recording's clock. Each change costs the
 * few pixels of its own box and nothing around it:
 * - the box keeps a size of its own (one digit's width per character, one line high) and contains
 *   its contents, so a change is laid out within it;
 * - the ticks write the text straight into the box, so what holds it is not drawn again;
 * - the box is laid out at once after each change. WebKit lays out one contained box by itself,
 *   but two at a time (two clocks of one recording turn over the same second) make it lay out
 *   the whole page, and then repaint all of it below the first. */
export function TickingText({ running, text, className }: { running: boolean; text: (now: number) => string; className?: string }) {
  const box = useRef<HTMLSpanElement>(null);
  const textNow = useRef(text);
  textNow.current = text;
  useEffect(() => {
    if (!running) return;
    return onTick((now) => {
      const shown = box.current?.firstChild;
      const value = textNow.current(now);
      if (!box.current || !shown || shown.nodeValue === value) return;
      shown.nodeValue = value;
      box.current.style.width = `${value.length}ch`;
      void box.current.offsetWidth;
    });
  }, [running]);
  const value = text(Date.now());
  return (
    <span ref={box} className={className ? `ticking-text ${className}` : 'ticking-text'} style={{ width: `${value.length}ch` }}>
      {value}
    </span>
  );
}
