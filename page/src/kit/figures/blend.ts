import type { PartStyle } from './pose';

// Blending a drawing from the frame it last showed to a new one: each part's transform and
// opacity move part of the way, so a change of what a scene acts out never jumps.

const NUMBER = /-?\d*\.?\d+(?:e[-+]?\d+)?/gi;

function mix(a: number, b: number, u: number): number {
  return Math.round((a + (b - a) * u) * 1000) / 1000;
}

/** Two transforms of the same form ("translate(…) scale(…)") mixed number by number; others
 * cannot be mixed and take the new one. */
export function mixTransform(from: string, to: string, u: number): string {
  if (from.replace(NUMBER, '#') !== to.replace(NUMBER, '#')) return to;
  const start = from.match(NUMBER) ?? [];
  let index = 0;
  return to.replace(NUMBER, (end) => String(mix(Number(start[index++]), Number(end), u)));
}

/** The parts `u` (0 to 1) of the way from `from` to `to`; a part new to `to` shows as it is. */
export function blendParts(from: ReadonlyMap<string, PartStyle>, to: ReadonlyMap<string, PartStyle>, u: number): Map<string, PartStyle> {
  if (u >= 1) return new Map(to);
  const out = new Map<string, PartStyle>();
  for (const [key, end] of to) {
    const start = from.get(key);
    if (!start) {
      out.set(key, end);
      continue;
    }
    const opacity = start.opacity === undefined && end.opacity === undefined ? undefined : mix(start.opacity ?? 1, end.opacity ?? 1, u);
    out.set(key, { transform: mixTransform(start.transform, end.transform, u), ...(opacity === undefined ? {} : { opacity }) });
  }
  return out;
}
