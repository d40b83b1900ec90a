import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { retryDelay, wait, within } from './schedule';

beforeEach(() => void vi.useFakeTimers());
afterEach(() => void vi.useRealTimers());

test.each([
  [0, 30_000],
  [1, 60_000],
  [2, 120_000],
  [3, 300_000],
  [12, 300_000],
])('try %i waits %i ms', (attempt, ms) => {
  expect(retryDelay(attempt)).toBe(ms);
});

test('a wait ends when its signal aborts, and at once when it was aborted already', async () => {
  const stop = new AbortController();
  const waiting = wait(30_000, stop.signal);
  await vi.advanceTimersByTimeAsync(10);
  stop.abort();
  await waiting;
  await wait(30_000, stop.signal);
  expect(vi.getTimerCount()).toBe(0);
});

test.each([
  { name: 'in time', promise: () => new Promise((resolve) => setTimeout(resolve, 50)), answer: true },
  { name: 'too late', promise: () => new Promise((resolve) => setTimeout(resolve, 500)), answer: false },
  { name: 'rejected', promise: () => Promise.reject(new Error('no')), answer: false },
])('within 100 ms: $name', async ({ promise, answer }) => {
  const result = within(promise(), 100);
  await vi.advanceTimersByTimeAsync(600);
  expect(await result).toBe(answer);
});
