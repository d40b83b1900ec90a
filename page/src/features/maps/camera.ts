// The sphere's camera: each value follows its target with a critically damped spring, and the
// camera's moves (fit the ring, aim at a thing, zoom around a point) set the targets.
import { type MapModel, type MapNode, RADIUS, RING_RADIUS } from './model';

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

/** How far from the sphere's centre a point stands on the screen at zoom 1, across and up or
 * down, at its farthest through a whole turn of the yaw at `pitch`. The turn moves the point round
 * a circle of radius ρ about the vertical axis; with sin a its place on that circle, the depth the
 * projection divides by is `near − sin a · deep`. Across, the farthest is where sin a = deep ÷
 * near; up or down, the offset is a ratio of two straight lines in sin a, so its extremes are at
 * sin a = ±1. */
export function turnReach(p: readonly number[], pitch: number): { x: number; y: number } {
  const [x = 0, y = 0, z = 0] = p;
  const rho = Math.hypot(x, z);
  const cp = Math.cos(pitch);
  const sp = Math.sin(pitch);
  const near = 1000 - y * sp;
  const deep = rho * cp;
  const upDown = (s: number) => (Math.abs(y * cp - s * rho * sp) * 1000) / (near - s * deep);
  return { x: (1000 * rho) / Math.sqrt(near * near - deep * deep), y: Math.max(upDown(1), upDown(-1)) };
}

/** The zoom at which the whole ring fits. */
export function fitZoom(width: number, height: number): number {
  const m = width < 600 ? 6 : 60;
  return Math.min(width / (2 * 406.6 + 2 * m), height / (2 * 406.6 + 16 + 2 * m), 3);
}

/** The sphere's camera: a spring for each value, and the stage's size in CSS pixels. */
export interface SphereCamera {
  yaw: Spring;
  pitch: Spring;
  zoom: Spring;
  panX: Spring;
  panY: Spring;
  width: number;
  height: number;
}

export function sphereCamera(): SphereCamera {
  return {
    yaw: spring(0.5, 0.0005),
    pitch: spring(0.22, 0.0005),
    zoom: spring(1, 0.0005),
    panX: spring(0, 0.05),
    panY: spring(8, 0.05),
    width: 1,
    height: 1,
  };
}

export const cameraSprings = (cam: SphereCamera): Spring[] => [cam.yaw, cam.pitch, cam.zoom, cam.panX, cam.panY];

/** Where the camera stands now. */
export function cameraState(cam: SphereCamera): CameraState {
  return {
    yaw: cam.yaw.value,
    pitch: cam.pitch.value,
    zoom: cam.zoom.value,
    panX: cam.panX.value,
    panY: cam.panY.value,
    width: cam.width,
    height: cam.height,
  };
}

/** Turns the sphere so its largest area (by memories) faces the eye, a little off centre. */
export function faceLargestArea(cam: SphereCamera, model: MapModel): void {
  const counts = model.areas.map((slug) => model.nodes.filter((n) => n.kind === 'memory' && n.area === slug).length);
  const i = counts.indexOf(Math.max(...counts, 0));
  const area = model.byId.get(`a:${model.areas[i] ?? ''}`);
  if (area?.p3) cam.yaw.value = cam.yaw.target = Math.atan2(-area.p3[0], area.p3[2]) + 0.35;
}

/** Aims at the whole ring; `snapTo` goes there at once. */
export function fitRing(cam: SphereCamera, snapTo: boolean): void {
  cam.zoom.target = fitZoom(cam.width, cam.height);
  cam.panX.target = 0;
  cam.panY.target = 8;
  if (snapTo) for (const s of [cam.zoom, cam.panX, cam.panY]) stepSpring(s, 0, true);
}

/** Turns `target` to face the eye; `zoomIn` also comes close, keeping clear of the side panel
 * on a wide stage and of the sheet below on a narrow one. */
export function aimAt(cam: SphereCamera, target: MapNode, zoomIn: boolean): void {
  const p = target.p3;
  if (!p) return;
  const wanted = Math.atan2(-p[0], p[2]);
  const turn = Math.atan2(Math.sin(wanted - cam.yaw.value), Math.cos(wanted - cam.yaw.value));
  cam.yaw.target = cam.yaw.value + turn;
  const flat = Math.hypot(p[0], p[2]);
  cam.pitch.target = Math.max(-1.1, Math.min(1.1, Math.atan2(p[1], flat)));
  if (!zoomIn) return;
  const { width, height } = cam;
  const t = target.kind === 'project' ? target.spread * RADIUS + 24 : 60;
  const zoom = Math.max(1.3 * fitZoom(width, height), Math.min(3, (0.17 * Math.min(width, height)) / t));
  cam.zoom.target = zoom;
  if (width > 700) {
    cam.panX.target = 170 / zoom;
    cam.panY.target = 0;
  } else {
    cam.panX.target = 0;
    cam.panY.target = (0.2 * height) / zoom;
  }
}

/** Zooms by `factor` (kept between 0.25 and 6), keeping the point `at` of the stage in place,
 * and never pans the ring far out of sight. */
export function zoomAround(cam: SphereCamera, factor: number, at?: { x: number; y: number }): void {
  const { width, height } = cam;
  const before = cam.zoom.target;
  const after = Math.max(0.25, Math.min(6, before * factor));
  if (at) {
    const gx = (at.x - width / 2) / before + cam.panX.target;
    const gy = (at.y - height / 2) / before + cam.panY.target;
    cam.panX.target = gx - (at.x - width / 2) / after;
    cam.panY.target = gy - (at.y - height / 2) / after;
  }
  cam.zoom.target = after;
  const limit = 1.2 * RING_RADIUS;
  const pan = Math.hypot(cam.panX.target, cam.panY.target);
  if (pan > limit) {
    cam.panX.target *= limit / pan;
    cam.panY.target *= limit / pan;
  }
}
