import { describe, expect, test } from 'vitest';
import { bump, ease, handLine, roundedRect, wobblyEllipse } from './draw';
import { ringDot, ringDots } from './geometry';
import { heldPose, listenSpeed, moodPose, partStyles, pipRings, type Mood } from './pose';
import { markLayouts } from '../mark';

const close = (value: number, expected: number) => expect(value).toBeCloseTo(expected, 6);

describe('rings', () => {
  test.each([
    ['large', [[53.8, 34.3, 5.9], [26.8, 49.9, 5.9], [8.4, 37.3, 5.3], [24.0, 13.9, 5.0], [52.0, 12.1, 5.3]]],
    ['small', [[54.5, 36.7, 6.7], [28.1, 52.0, 6.7], [8.4, 36.9, 6.4], [22.7, 12.2, 6.2], [51.2, 12.2, 6.4]]],
  ] as const)('the %s mark has its dots where they were designed', (layout, expected) => {
    const dots = ringDots(markLayouts[layout].ring, 54);
    expect(dots.map((dot) => [dot.x, dot.y, dot.r])).toEqual(expected);
  });

  test('a dot is in front of the core exactly when its angle is in the lower half', () => {
    const ring = pipRings.normal;
    expect(ringDot(ring, 90, 0).depth).toBeCloseTo(1);
    expect(ringDot(ring, 270, 0).depth).toBeCloseTo(-1);
    expect(ringDot(ring, 90, 0).r).toBe(4.4);
    expect(ringDot(ring, 270, 0).r).toBe(3.4);
  });
});

describe('drawing helpers', () => {
  test('bump and ease at their ends and middles', () => {
    expect(bump(0, 1, 3)).toBe(0);
    close(bump(2, 1, 3), 1);
    expect(bump(3, 1, 3)).toBe(0);
    expect(ease(0, 1, 3)).toBe(0);
    close(ease(1.5, 1, 3), 4 * 0.25 ** 3);
    close(ease(2, 1, 3), 0.5);
    expect(ease(5, 1, 3)).toBe(1);
  });

  test('a hand-drawn line wobbles only its long segments, and always the same way', () => {
    const short = handLine([{ x: 0, y: 0 }, { x: 30, y: 0 }]);
    expect(short).toBe('M0 0L30 0');
    const long = handLine([{ x: 0, y: 0 }, { x: 200, y: 0 }, { x: 200, y: 100 }], { closed: true, seed: 4 });
    expect(long).toBe(handLine([{ x: 0, y: 0 }, { x: 200, y: 0 }, { x: 200, y: 100 }], { closed: true, seed: 4 }));
    expect(long).not.toBe(handLine([{ x: 0, y: 0 }, { x: 200, y: 0 }, { x: 200, y: 100 }], { closed: true, seed: 5 }));
    expect(long.endsWith('Z')).toBe(true);
    // Pieces of about 46 units: 200 → 4 (3 pushed points), 100 → 2 (1), the closing 224 → 5 (4),
    // plus the two corners after the start.
    expect(long.split('L').length - 1).toBe(3 + 1 + 1 + 1 + 4);
  });

  test('wobbly ellipses and rounded rectangles have their points', () => {
    expect(wobblyEllipse({ x: 0, y: 0 }, 10, 10, 3)).toHaveLength(28);
    expect(wobblyEllipse({ x: 0, y: 0 }, 10, 10, 3, 96)).toHaveLength(96);
    const rect = roundedRect(0, 0, 100, 50, 10);
    expect(rect).toHaveLength(16);
    close(rect[0]!.x, 90);
    close(rect[0]!.y, 0);
  });
});

describe('moods', () => {
  test.each<[Mood, number, (pose: ReturnType<typeof moodPose>) => void]>([
    ['idle', 0.75, (p) => { close(p.phase, 22 + 30); close(p.bob, 1.6); expect(p.blink).toBe(0); }],
    ['idle', 4.11, (p) => close(p.blink, 1)],
    ['still', 3, (p) => expect(p).toEqual(heldPose('still'))],
    ['think', 1.2, (p) => { close(p.phase, 22 + 180); expect(p.bob).toBe(0); expect(p.gaze).toEqual({ x: 0.5, y: -0.7 }); }],
    ['save', 1.1, (p) => { close(p.reach[3]!, 1); close(p.swell, 1); expect(p.reach[0]).toBe(0); }],
    ['wave', 1.2, (p) => { close(p.wave!, 1); close(p.swing!, 14 * Math.sin(11 * 0.9)); }],
    ['look', 5, (p) => { close(p.gaze!.x, -0.7); close(p.gaze!.y, 0.4); close(p.lean, -1.75); }],
    ['oops', 2, (p) => { close(p.gaze!.y, 0.5); close(p.arms, 0.15); expect(p.lean).toBe(0); }],
    ['rest', 0.75, (p) => { close(p.bob, 0.96); close(p.blink, 0.6); }],
  ])('%s at %s s', (mood, t, check) => {
    check(moodPose(mood, t, { kind: 'fact' }));
  });

  test('listening turns the ring by the gathered spin and still blinks', () => {
    const pose = moodPose('listen', 4.11, { spin: 90 });
    expect(pose.phase).toBe(112);
    close(pose.blink, 1);
    expect(pose.bob).toBe(0);
  });

  test.each([
    [0, 0],
    [0.0049, 0],
    [0.0529, 300 * (0.23 - 0.07) * 3],
    [0.17, 300],
    [1, 300],
  ])('a microphone level of %s turns the ring at %s degrees a second', (level, speed) => {
    close(listenSpeed(level), speed);
  });
});

describe('part transforms', () => {
  test('a held wave raises the right arm and nothing else moves', () => {
    const parts = partStyles(heldPose('wave'), pipRings.normal);
    expect(parts.get('pip-arm:1')?.transform).toBe('translate(0px, 0px) rotate(-150deg) scale(1, 1)');
    expect(parts.get('pip-arm:0')?.transform).toBe('translate(0px, 0px) rotate(18deg) scale(1, 1)');
    expect(parts.get('pip-body')?.transform).toBe('translate(0px, 0px) rotate(0deg) scale(1, 1)');
  });

  test('blinking squashes the eyes and gaze moves them', () => {
    const parts = partStyles({ ...heldPose('still'), blink: 1, gaze: { x: 1, y: -1 } }, pipRings.normal);
    expect(parts.get('pip-eye:0')?.transform).toBe('translate(2.6px, -2.2px) rotate(0deg) scale(1, 0.15)');
  });

  test('a reaching dot is pulled into the core and shows in front of it', () => {
    const still = partStyles(heldPose('still'), pipRings.normal);
    const reaching = partStyles({ ...heldPose('still'), reach: [0, 0, 0, 1, 0] }, pipRings.normal);
    // At rest the fourth dot is behind the core: only its back copy shows.
    expect(still.get('pip-dot:3:f')?.opacity).toBe(0);
    expect(still.get('pip-dot:3:b')?.opacity).toBe(1);
    expect(reaching.get('pip-dot:3:f')?.opacity).toBe(1);
    expect(reaching.get('pip-dot:3:b')?.opacity).toBe(0);
    expect(reaching.get('pip-dot:3:f')?.transform).toMatch(/^translate\(-?\d+(\.\d)?px, 21px\)/);
  });
});
