// The one label placer of both map views: labels go into the free part of the stage (below the
// top bar, outside the covers) and keep clear of each other, of dots and of other things' patches.
export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export const CELL = 48;
/** The top band is at least this tall even when the top bar is not measured yet. */
export const MIN_BAND = 52;
/** Below this width project labels on the sphere get one line. */
export const TWO_LINE_WIDTH = 560;

export const overlaps = (a: Rect, b: Rect) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
export const inside = (a: Rect, outer: Rect) =>
  a.x >= outer.x && a.y >= outer.y && a.x + a.w <= outer.x + outer.w && a.y + a.h <= outer.y + outer.h;
export const grow = (r: Rect, dx: number, dy = dx): Rect => ({ x: r.x - dx, y: r.y - dy, w: r.w + 2 * dx, h: r.h + 2 * dy });

/** The part of the stage labels may use. */
export interface FreeArea {
  bounds: Rect;
  covers: Rect[];
}

/** The stage below the top band, with the covers grown by 6 px on every side. */
export function freeArea(width: number, height: number, topBarBottom: number, covers: Rect[]): FreeArea {
  const top = Math.max(MIN_BAND, topBarBottom + 8);
  return { bounds: { x: 0, y: top, w: width, h: Math.max(0, height - top) }, covers: covers.map((c) => grow(c, 6)) };
}

const fitOf = (r: Rect, aspect: number) => Math.min(r.w / aspect, r.h);

/** The free rectangle that holds the largest box of the given aspect ratio (width ÷ height). */
export function largestFreeRect(area: FreeArea, aspect: number): Rect {
  const search = (r: Rect, covers: Rect[]): Rect => {
    if (r.w <= 0 || r.h <= 0) return r;
    const cut = covers.findIndex((c) => overlaps(c, r));
    const c = covers[cut];
    if (!c) return r;
    const rest = covers.slice(cut + 1);
    const options = [
      { x: r.x, y: r.y, w: r.w, h: c.y - r.y },
      { x: c.x + c.w, y: r.y, w: r.x + r.w - (c.x + c.w), h: r.h },
      { x: r.x, y: r.y, w: c.x - r.x, h: r.h },
    ]
      .filter((o) => o.w > 0 && o.h > 0)
      .map((o) => search(o, rest));
    let best: Rect = { x: r.x, y: r.y, w: 0, h: 0 };
    for (const o of options) if (fitOf(o, aspect) > fitOf(best, aspect)) best = o;
    return best;
  };
  return search(area.bounds, area.covers);
}

export type Side = 'above' | 'below' | 'right' | 'left';

/** The places for a w × h label next to a box, with gaps g1 (above) and g2 (below). */
export function candidates(box: Rect, w: number, h: number, g1: number, g2: number): Record<Side, Rect> {
  const cx = box.x + box.w / 2;
  const cy = box.y + box.h / 2;
  return {
    above: { x: cx - w / 2 - 2, y: box.y - h - g1, w: w + 4, h: h + 2 },
    below: { x: cx - w / 2 - 2, y: box.y + box.h + g2, w: w + 4, h: h + 2 },
    right: { x: box.x + box.w + 4, y: cy - h / 2 - 1, w: w + 4, h: h + 2 },
    left: { x: box.x - w - 8, y: cy - h / 2 - 1, w: w + 4, h: h + 2 },
  };
}

export interface LabelRequest {
  /** The thing labelled; its own dots and patch do not count against it. */
  owner: string;
  places: Rect[];
  fallbacks?: Rect[];
  forced?: boolean;
}

/** One placer per frame: dots and patches first, then labels in order of importance. */
export class Placer {
  private readonly dots = new Map<number, { owner: string; r: Rect }[]>();
  private readonly patches: { owner: string; r: Rect }[] = [];
  private readonly taken: Rect[] = [];

  constructor(private readonly area: FreeArea) {}

  private cells(r: Rect, each: (key: number) => void) {
    for (let col = Math.floor(r.x / CELL); col <= Math.floor((r.x + r.w) / CELL); col++)
      for (let row = Math.floor(r.y / CELL); row <= Math.floor((r.y + r.h) / CELL); row++) each(col * 4096 + row);
  }

  addDot(owner: string, r: Rect) {
    this.cells(r, (key) => {
      const cell = this.dots.get(key);
      if (cell) cell.push({ owner, r });
      else this.dots.set(key, [{ owner, r }]);
    });
  }

  /** A patch counts as its box shrunk by 12% on each side. */
  addPatch(owner: string, r: Rect) {
    this.patches.push({ owner, r: { x: r.x + r.w * 0.12, y: r.y + r.h * 0.12, w: r.w * 0.76, h: r.h * 0.76 } });
  }

  clear(r: Rect): boolean {
    return inside(r, this.area.bounds) && !this.area.covers.some((c) => overlaps(c, r)) && !this.taken.some((t) => overlaps(t, r));
  }

  private coversDot(owner: string, r: Rect): boolean {
    let hit = false;
    this.cells(r, (key) => {
      if (!hit) hit = !!this.dots.get(key)?.some((d) => d.owner !== owner && overlaps(d.r, r));
    });
    return hit;
  }

  private coversPatch(owner: string, r: Rect): boolean {
    return this.patches.some((p) => p.owner !== owner && overlaps(p.r, r));
  }

  /** Finds a place without taking it. */
  find(req: LabelRequest): Rect | null {
    const free = req.places.find((r) => this.clear(r) && !this.coversDot(req.owner, r) && !this.coversPatch(req.owner, r));
    if (free) return free;
    const fallbacks = req.fallbacks ?? [];
    const fallback =
      fallbacks.find((r) => this.clear(r) && !this.coversPatch(req.owner, r)) ?? fallbacks.find((r) => this.clear(r));
    if (fallback) return fallback;
    return req.forced ? (req.places[0] ?? null) : null;
  }

  take(r: Rect) {
    this.taken.push({ x: r.x - 6, y: r.y - 2, w: r.w + 12, h: r.h + 4 });
  }

  place(req: LabelRequest): Rect | null {
    const r = this.find(req);
    if (r) this.take(r);
    return r;
  }
}

/** Cuts a text to at most n characters, ending in "…" when cut. */
export function cutText(text: string, n: number): string {
  return text.length <= n ? text : `${text.slice(0, n - 1).trimEnd()}…`;
}

export interface ProjectLabel {
  box: Rect;
  owner: string;
  /** Widths of the name and of the count line, and the two line heights. */
  nameWidth: number;
  countWidth: number;
  nameHeight: number;
  countHeight: number;
  emphasised: boolean;
  highlighted: boolean;
  viewWidth: number;
}

/**
 * A project label on the sphere: two lines when there is room for them (or the project is in
 * view), else one; the project's own candidates serve as fallbacks, and a highlighted one is forced.
 */
export function placeProjectLabel(placer: Placer, label: ProjectLabel): { rect: Rect; lines: 1 | 2 } | null {
  const order: Side[] = ['above', 'below', 'right', 'left'];
  const at = (w: number, h: number) => {
    const c = candidates(label.box, w, h, 5, 3);
    return order.map((s) => c[s]);
  };
  const two = label.viewWidth >= TWO_LINE_WIDTH || label.emphasised;
  if (two) {
    const places = at(Math.max(label.nameWidth, label.countWidth), label.nameHeight + label.countHeight);
    const strict = placer.find({ owner: label.owner, places });
    if (strict || label.highlighted) {
      const rect = strict ?? placer.find({ owner: label.owner, places, fallbacks: places, forced: true });
      if (rect) {
        placer.take(rect);
        return { rect, lines: 2 };
      }
    }
  }
  const places = at(label.nameWidth, label.nameHeight);
  const rect = placer.place({ owner: label.owner, places, fallbacks: places, forced: label.highlighted });
  return rect ? { rect, lines: 1 } : null;
}
