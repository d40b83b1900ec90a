import { expect, test } from 'vitest';
import { fitZoom, project, spring, stepSpring, turnReach } from './camera';

test('a spring settles on its target and snaps, however long the frame', () => {
  const s = spring(0, 0.0005);
  s.target = 1;
  let frames = 0;
  while (stepSpring(s, 1) && frames < 1000) frames++;
  expect(s.value).toBe(1);
  // A one-second frame counts as 0.05 s: about 2 s of such frames to settle.
  expect(frames).toBeGreaterThan(20);
});

test('the front of the sphere projects to the middle, nearer than the back', () => {
  const c = { yaw: 0, pitch: 0, zoom: 1, panX: 0, panY: 0, width: 800, height: 600 };
  const front = project([0, 0, 230], c);
  expect(front).toEqual({ x: 400, y: 300, depth: 1 });
  expect(project([0, 0, -230], c).depth).toBe(-1);
  expect(project([0, 100, 0], c).y).toBeLessThan(300);
});

test.each([
  [1200, 900, 900 / (813.2 + 16 + 120)],
  [1000, 2000, 1000 / (813.2 + 120)],
  [500, 900, 500 / (813.2 + 12)],
  [5000, 5000, 3],
])('fit zoom for %i × %i', (w, h, zoom) => expect(fitZoom(w, h)).toBeCloseTo(zoom));

test.each([
  [[0, 0, 230], 0.22],
  [[0, 230, 0], 0.22],
  [[299, -30, 60], 0.22],
  [[-120, 200, -80], -0.9],
  [[260, -90, 140], 1.1],
])('%j reaches across and up or down as far as the turn ever takes it at pitch %f', (p, pitch) => {
  const reach = turnReach(p, pitch);
  let x = 0;
  let y = 0;
  for (let i = 0; i < 20000; i++) {
    const seen = project(p, { yaw: (i / 20000) * 2 * Math.PI, pitch, zoom: 1, panX: 0, panY: 0, width: 0, height: 0 });
    x = Math.max(x, Math.abs(seen.x));
    y = Math.max(y, Math.abs(seen.y));
  }
  expect(reach.x).toBeCloseTo(x, 2);
  expect(reach.y).toBeCloseTo(y, 2);
});
