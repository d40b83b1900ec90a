// Rings of dots: the five kind dots of the mark and of Pip orbit on a tilted ellipse, larger
// when they pass in front of the core.

export interface Ring {
  cx: number;
  cy: number;
  rx: number;
  ry: number;
  /** degrees */
  tilt: number;
  rMin: number;
  rMax: number;
}

export interface RingDot {
  x: number;
  y: number;
  r: number;
  /** sin of the dot's angle: positive in front of the core. */
  depth: number;
}

/** The rotation at which every ring rests. */
export const restingPhase = 54;

export const round1 = (value: number) => Math.round(value * 10) / 10;
export const round3 = (value: number) => Math.round(value * 1000) / 1000;
export const clamp = (value: number, low = 0, high = 1) => Math.min(high, Math.max(low, value));
const radians = (degrees: number) => (degrees * Math.PI) / 180;

/** Dot i (0 to 4) of a ring turned by `phase` degrees. */
export function ringDot(ring: Ring, phase: number, i: number): RingDot {
  const o = radians(phase + 72 * i);
  const t = radians(ring.tilt);
  const x = ring.rx * Math.cos(o);
  const y = ring.ry * Math.sin(o);
  const depth = Math.sin(o);
  return {
    x: round1(ring.cx + x * Math.cos(t) - y * Math.sin(t)),
    y: round1(ring.cy + x * Math.sin(t) + y * Math.cos(t)),
    r: round1(ring.rMin + ((ring.rMax - ring.rMin) * (depth + 1)) / 2),
    depth,
  };
}

export function ringDots(ring: Ring, phase: number): RingDot[] {
  return [0, 1, 2, 3, 4].map((i) => ringDot(ring, phase, i));
}
