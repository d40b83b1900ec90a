import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { controlFrames, framesWaiting, media, runFrame } from '../../tests/unit/frames';
import { LaunchAnimation, launchFrame, launchParticles, mulberry32 } from './launch';

beforeEach(() => {
  controlFrames();
  sessionStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

test('every launch draws the same particles', () => {
  expect(launchParticles()).toEqual(launchParticles());
  const random = mulberry32(7);
  const first = random();
  expect(first).toBeGreaterThanOrEqual(0);
  expect(first).toBeLessThan(1);
  expect(mulberry32(7)()).toBe(first);
});

test('at the end the particles have reached their dots and faded, and the word is shown', () => {
  const particles = launchParticles();
  const start = launchFrame(0, particles);
  const end = launchFrame(1500, particles);
  expect(start.coreR).toBe(0);
  expect(start.dots.every((dot) => dot.r === 0)).toBe(true);
  expect(start.particles[0]![0]!.opacity).toBeCloseTo(0.7);
  expect(end.coreR).toBeCloseTo(9.5 * 3.2);
  end.particles.forEach((group, k) => {
    for (const particle of group) {
      expect(particle.x).toBeCloseTo(end.dots[k]!.x);
      expect(particle.y).toBeCloseTo(end.dots[k]!.y);
      expect(particle.opacity).toBeCloseTo(0);
    }
  });
  expect(end.wordOpacity).toBe(1);
  expect(launchFrame(1150, particles).wordOpacity).toBe(0);
});

test('it plays once per session of the window, then calls done at once', () => {
  const done = vi.fn();
  const first = render(<LaunchAnimation onDone={done} />);
  expect(first.container.querySelector('.launch')).not.toBeNull();
  runFrame(0);
  runFrame(1600);
  expect(done).toHaveBeenCalledTimes(1);
  cleanup();
  const again = render(<LaunchAnimation onDone={done} />);
  expect(again.container.querySelector('.launch')).toBeNull();
  expect(done).toHaveBeenCalledTimes(2);
  expect(framesWaiting()).toBe(0);
  cleanup();
  render(<LaunchAnimation force onDone={done} />);
  expect(framesWaiting()).toBe(1);
});

test('with reduced motion it shows the end at once and is done after 1.5 s', () => {
  vi.useFakeTimers();
  media.reducedMotion = true;
  const done = vi.fn();
  const { container } = render(<LaunchAnimation onDone={done} />);
  expect(framesWaiting()).toBe(0);
  expect(Number(container.querySelector('[data-part="core"]')?.getAttribute('r'))).toBeCloseTo(30.4);
  act(() => vi.advanceTimersByTime(1499));
  expect(done).not.toHaveBeenCalled();
  act(() => vi.advanceTimersByTime(1));
  expect(done).toHaveBeenCalledTimes(1);
});
