// Drawing helpers of the hand-drawn figures and scenes. They are pure: the same arguments always
// give the same path, so a figure never shimmers from one render to the next.

import { clamp, round1 } from './geometry';

export interface Point {
  x: number;
  y: number;
}

/** A hump from a to b: sin(π·r) inside, 0 outside. */
export function bump(t: number, a: number, b: number): number {
  const r = clamp((t - a) / (b - a));
  return r > 0 && r < 1 ? Math.sin(Math.PI * r) : 0;
}

/** The cubic in-out ease of t between a and b. */
export function ease(t: number, a: number, b: number): number {
  const r = clamp((t - a) / (b - a));
  return r < 0.5 ? 4 * r ** 3 : 1 - (-2 * r + 2) ** 3 / 2;
}

function jitter(x: number): number {
  return 0.5 * Math.sin(12.9898 * x) + 0.5 * Math.sin(4.1414 * x);
}

/** A path through the points whose long segments wobble a little, the same way for one seed. */
export function handLine(points: readonly Point[], { closed = false, seed = 0 } = {}): string {
  if (points.length === 0) return '';
  const out: Point[] = [points[0]!];
  const count = closed ? points.length : points.length - 1;
  for (let j = 0; j < count; j++) {
    const p = points[j]!;
    const q = points[(j + 1) % points.length]!;
    const dx = q.x - p.x;
    const dy = q.y - p.y;
    const length = Math.hypot(dx, dy);
    const pieces = Math.max(1, Math.round(length / 46));
    for (let m = 1; m < pieces; m++) {
      const push = jitter(seed + 7 * j + m) * Math.min(1.4, length / 60);
      const f = m / pieces;
      out.push({ x: p.x + dx * f - (dy / length) * push, y: p.y + dy * f + (dx / length) * push });
    }
    if (!closed || j < count - 1) out.push(q);
  }
  const [first, ...rest] = out;
  return (
    `M${round1(first!.x)} ${round1(first!.y)}` +
    rest.map((point) => `L${round1(point.x)} ${round1(point.y)}`).join('') +
    (closed ? 'Z' : '')
  );
}

/** Points on an ellipse whose radius breathes slightly with the angle, like a hand-drawn one. */
export function wobblyEllipse(centre: Point, rx: number, ry: number, seed: number, n = 28): Point[] {
  return Array.from({ length: n }, (_, i) => {
    const c = (2 * Math.PI * i) / n;
    const f = 1 + 0.018 * Math.sin(3 * c + seed) + 0.008 * Math.sin(5 * c + 2 * seed);
    return { x: centre.x + rx * f * Math.cos(c), y: centre.y + ry * f * Math.sin(c) };
  });
}

/** The outline of a rounded rectangle: four quarter arcs of four points, from the top right. */
export function roundedRect(x: number, y: number, w: number, h: number, r: number): Point[] {
  const corners = [
    { cx: x + w - r, cy: y + r, from: 270 },
    { cx: x + w - r, cy: y + h - r, from: 0 },
    { cx: x + r, cy: y + h - r, from: 90 },
    { cx: x + r, cy: y + r, from: 180 },
  ];
  return corners.flatMap(({ cx, cy, from }) =>
    [0, 30, 60, 90].map((step) => {
      const a = ((from + step) * Math.PI) / 180;
      return { x: cx + r * Math.cos(a), y: cy + r * Math.sin(a) };
    }),
  );
}
