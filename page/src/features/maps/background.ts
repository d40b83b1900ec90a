// The fixed points behind the map's memories: a shell of dust that takes on the colour of nearby
// areas, a small core and a tilted orbit.
import { areaDirection, dot, GOLDEN, jitter, type MapModel, RADIUS, type Vec3 } from './model';

export type Tint = 'dust' | 'orbit' | 'core' | 'accent' | { area: string };

export interface BackgroundPoint {
  p: Vec3;
  tint: Tint;
  size: number;
  alpha: number;
}

export function backgroundPoints(model: MapModel): BackgroundPoint[] {
  const dirs = model.areas.map((slug, i) => ({ slug, d: areaDirection(i, model.areas.length) }));
  const points: BackgroundPoint[] = [];
  for (let e = 0; e < 1300; e++) {
    const y = 1 - (2 * (e + 0.5)) / 1300;
    const r = Math.sqrt(1 - y * y);
    const a = e * GOLDEN;
    const d: Vec3 = [Math.cos(a) * r, y, Math.sin(a) * r];
    let tint: Tint = 'dust';
    let best = 0.8;
    let near: string | null = null;
    for (const area of dirs) {
      const product = dot(area.d, d);
      if (product > best) {
        best = product;
        near = area.slug;
      }
    }
    if (near && jitter(`t${e}`) < (best - 0.8) * 4) tint = { area: near };
    points.push({ p: [d[0] * RADIUS, d[1] * RADIUS, d[2] * RADIUS], tint, size: 1.3, alpha: 0.75 });
  }
  for (let e = 0; e < 520; e++) {
    const a = 2 * Math.PI * jitter(`cu${e}`);
    const polar = Math.acos(2 * jitter(`cv${e}`) - 1);
    const r = jitter(`cw${e}`) ** 0.6 * RADIUS * 0.42;
    const p: Vec3 = [Math.sin(polar) * Math.cos(a) * r, Math.cos(polar) * r, Math.sin(polar) * Math.sin(a) * r];
    points.push({ p, tint: r <= 32.2 ? 'core' : 'accent', size: 1.6, alpha: 0.9 });
  }
  const tilt = 0.32;
  for (let e = 0; e < 220; e++) {
    const r = RADIUS * (1.24 + jitter(`o${e}`) * 0.06);
    const a = (e / 220) * 2 * Math.PI;
    const p: Vec3 = [Math.cos(a) * r, -Math.sin(a) * r * Math.sin(tilt), Math.sin(a) * r * Math.cos(tilt)];
    points.push({ p, tint: e % 3 === 0 ? 'accent' : 'orbit', size: 1.4, alpha: 0.7 });
  }
  return points;
}
