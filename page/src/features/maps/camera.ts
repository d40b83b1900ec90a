// The sphere's camera: each value follows its target with a critically damped spring.
export interface Spring {
  value: number;
  target: number;
  speed: number;
  /** Close enough to snap. */
  near: number;
}

export const spring = (value: number, near: number): Spring => ({ value, target: value, speed: 0, near });

const RATE = 9;

/** Moves a spring by dt seconds (capped at 0.05 s); answers whether it still moves. */
export function stepSpring(s: Spring, dt: number, snap = false): boolean {
  const t = Math.min(dt, 0.05);
  if (snap) {
    s.value = s.target;
    s.speed = 0;
    return false;
  }
  const offset = s.value - s.target;
  const decay = Math.exp(-RATE * t);
  const next = (offset + (s.speed + RATE * offset) * t) * decay;
  s.speed = (s.speed - RATE * (s.speed + RATE * offset) * t) * decay;
  s.value = s.target + next;
  if (Math.abs(next) < s.near && Math.abs(s.speed) < s.near * 10) {
    s.value = s.target;
    s.speed = 0;
    return false;
  }
  return true;
}

export interface Projected {
  x: number;
  y: number;
  /** Rotated depth over the sphere's radius: 1 in front, −1 behind. */
  depth: number;
}

export interface CameraState {
  yaw: number;
  pitch: number;
  zoom: number;
  panX: number;
  panY: number;
  width: number;
  height: number;
}

/** The same projection as the point shader, for the overlay and the hit test. */
export function project(p: readonly number[], c: CameraState): Projected {
  const [x = 0, y = 0, z = 0] = p;
  const cy = Math.cos(c.yaw);
  const sy = Math.sin(c.yaw);
  const x1 = x * cy + z * sy;
  const z1 = -x * sy + z * cy;
  const cp = Math.cos(c.pitch);
  const sp = Math.sin(c.pitch);
  const y2 = y * cp - z1 * sp;
  const z2 = y * sp + z1 * cp;
  const f = 1000 / (1000 - z2);
  return {
    x: (x1 * f - c.panX) * c.zoom + c.width / 2,
    y: (-y2 * f - c.panY) * c.zoom + c.height / 2,
    depth: z2 / 230,
  };
}

/** The zoom at which the whole ring fits. */
export function fitZoom(width: number, height: number): number {
  const m = width < 600 ? 6 : 60;
  return Math.min(width / (2 * 406.6 + 2 * m), height / (2 * 406.6 + 16 + 2 * m), 3);
}
