import { expect, test } from 'vitest';
import { fitZoom, project, spring, stepSpring } from './camera';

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
