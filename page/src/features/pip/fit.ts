// Keeps the native panel the size of what the page shows: measured once it is shown, and again
// at every change of its size.
import { useLayoutEffect, type RefObject } from 'react';
import type { PipSide } from '../../bridge/records';
import type { PipShell } from './pip-shell';

export function useFit(target: RefObject<HTMLElement | null>, active: boolean, shell: PipShell, onSide?: (side: PipSide) => void): void {
  useLayoutEffect(() => {
    const element = target.current;
    if (!active || !element) return;
    let present = true;
    let last = '';
    const measure = () => {
      const box = element.getBoundingClientRect();
      // Whole pixels, rounded up, so the panel never cuts off the card's last row.
      const width = Math.ceil(box.width);
      const height = Math.ceil(box.height);
      if (`${width}x${height}` === last) return;
      last = `${width}x${height}`;
      shell.fit(width, height).then(
        (side) => {
          if (present) onSide?.(side);
        },
        (error: unknown) => console.error('Quillon could not size the quick bar', error),
      );
    };
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(element);
    return () => {
      present = false;
      observer?.disconnect();
    };
  }, [target, active, shell, onSide]);
}
