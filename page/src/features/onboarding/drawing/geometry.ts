// Where things sit in the first-run drawing: a sphere of points, the tilted ring of tools, the
// areas' places and the five kinds around the core, in the drawing's screen units.
import { restingPhase, ringDots } from '../../../kit/figures/geometry';
import { markLayouts } from '../../../kit/mark';

export interface Point {
  x: number;
  y: number;
}

export interface Point3 extends Point {
  z: number;
}

export const DOT_LIMIT = 96;
export const SPHERE_RADIUS = 70;
const SPHERE_TILT = 0.38;
const RING_RX = 104;
const RING_RY = 34;
const RING_TILT = (-12 * Math.PI) / 180;
const CORE_RADIUS = 15;
const PEOPLE_ANGLES = [-125, -90, -55];
const PEOPLE_RADIUS = 96;

/** Point i of the sphere: a golden-angle spiral, visited in a scattered order. */
export function spherePoint(i: number): Point3 {
  const n = (i * 37) % DOT_LIMIT;
  const y = 1 - (2 * (n + 0.5)) / DOT_LIMIT;
  const theta = Math.PI * (3 - Math.sqrt(5)) * n;
  const r = Math.sqrt(1 - y * y);
  return { x: Math.cos(theta) * r, y, z: Math.sin(theta) * r };
}

/** A point on the screen seen at turn angle `a`, with its depth (positive towards the viewer). */
export function project(p: Point3, a: number): Point & { depth: number } {
  const length = Math.hypot(p.x, p.y, p.z) || 1;
  const x = p.x / length;
  const y = p.y / length;
  const z = p.z / length;
  const turnedX = x * Math.cos(a) - z * Math.sin(a);
  const turnedZ = x * Math.sin(a) + z * Math.cos(a);
  return {
    x: SPHERE_RADIUS * turnedX,
    y: SPHERE_RADIUS * (y * Math.cos(SPHERE_TILT) - turnedZ * Math.sin(SPHERE_TILT)),
    depth: y * Math.sin(SPHERE_TILT) + turnedZ * Math.cos(SPHERE_TILT),
  };
}

/** The place of area k of n on the sphere: alternately above and below the middle. */
export function areaPoint(k: number, n: number): Point3 {
  const angle = (2 * Math.PI * k) / n + 0.4;
  const height = k % 2 === 1 ? -0.35 : 0.35;
  const radius = Math.sqrt(1 - height * height);
  return { x: Math.cos(angle) * radius, y: height, z: Math.sin(angle) * radius };
}

/** A point of the ring at angle φ, the ring drawn at scale s. */
export function ringPosition(phi: number, s = 1): Point {
  const x = Math.cos(phi) * RING_RX * s;
  const y = Math.sin(phi) * RING_RY * s;
  return { x: x * Math.cos(RING_TILT) - y * Math.sin(RING_TILT), y: x * Math.sin(RING_TILT) + y * Math.cos(RING_TILT) };
}

/** The ring angle of tool slot k of n. */
export const toolSlot = (k: number, n: number) => -0.25 + (2 * Math.PI * k) / n;

/** The five kinds' places and sizes: the product mark's dots around its core, at the core's size. */
export const kindPlaces: readonly (Point & { r: number })[] = (() => {
  const { core, ring } = markLayouts.large;
  const scale = CORE_RADIUS / core.r;
  return ringDots(ring, restingPhase).map((dot) => ({ x: (dot.x - core.x) * scale, y: (dot.y - core.y) * scale, r: dot.r * scale }));
})();

export const personPlace = (k: number): Point => {
  const angle = ((PEOPLE_ANGLES[k] ?? -90) * Math.PI) / 180;
  return { x: Math.cos(angle) * PEOPLE_RADIUS, y: Math.sin(angle) * PEOPLE_RADIUS };
};

export const PEOPLE = PEOPLE_ANGLES.length;
export { CORE_RADIUS };

export const clamp01 = (x: number) => Math.min(1, Math.max(0, x));
export const easeOut = (x: number) => 1 - (1 - clamp01(x)) ** 3;
export const easeInOut = (x: number) => {
  const v = clamp01(x);
  return v < 0.5 ? 4 * v ** 3 : 1 - (-2 * v + 2) ** 3 / 2;
};
export const mix = (a: number, b: number, k: number) => a + (b - a) * k;
export const mixPoint = (a: Point, b: Point, k: number): Point => ({ x: mix(a.x, b.x, k), y: mix(a.y, b.y, k) });
