import { type RefObject, useEffect, useState } from 'react';

// How large a scene's drawing is shown against its view box, followed as its box resizes.

/** The size the drawing is shown at, 1 being its view box's own (`width` by `height` units). */
export function useShownScale(root: RefObject<Element | null>, width: number, height: number): number {
  const [scale, setScale] = useState(1);
  useEffect(() => {
    const element = root.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const measure = () => {
      const box = element.getBoundingClientRect();
      // The drawing keeps its proportions inside its box: the narrower side decides.
      if (box.width > 0 && box.height > 0) setScale(Math.min(box.width / width, box.height / height));
    };
    const watch = new ResizeObserver(measure);
    watch.observe(element);
    measure();
    return () => watch.disconnect();
  }, [root, width, height]);
  return scale;
}
