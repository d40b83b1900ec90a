// The tip beside the pointer over a map node: a bold name with a line under it, or a line alone.
const FROM_POINTER = 14;
/** The tip starts at least this far from the right edge, so it never runs out of the stage. */
const FROM_RIGHT = 270;

export interface Tip {
  show(name: string | null, line: string | null, x: number, y: number): void;
  hide(): void;
  remove(): void;
}

export function makeTip(host: HTMLElement): Tip {
  const tip = document.createElement('div');
  tip.className = 'map-tip';
  tip.hidden = true;
  host.append(tip);
  return {
    show(name, line, x, y) {
      tip.replaceChildren();
      if (name) tip.append(Object.assign(document.createElement('b'), { textContent: name }));
      if (line) tip.append(Object.assign(document.createElement('div'), { textContent: line }));
      tip.style.left = `${Math.max(0, Math.min(x + FROM_POINTER, host.clientWidth - FROM_RIGHT))}px`;
      tip.style.top = `${y + FROM_POINTER}px`;
      tip.hidden = false;
    },
    hide: () => void (tip.hidden = true),
    remove: () => tip.remove(),
  };
}
