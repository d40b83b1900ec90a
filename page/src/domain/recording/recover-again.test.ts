// @vitest-environment happy-dom
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { recoverAgain } from './recover-again';

const who = { userId: 'user-1', id: 'cortel-1' };

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** A recovery that leaves `left[n]` recordings after its n-th run; `runs` counts them. */
function rig(left: number[], online = () => true) {
  const at: number[] = [];
  const start = Date.now();
  const deps = {
    recover: vi.fn(async (_who: unknown, _stop?: AbortSignal, show?: (text: string) => boolean) => {
      at.push(Date.now() - start);
      if (at.length !== 1) return null;
      return show?.('buy milk') ? 'buy milk' : null;
    }),
    waiting: vi.fn(async () => left[at.length - 1] ?? 0),
    online,
  };
  return { deps, at };
}

test('tries again at 30, 60 and 120 s while something is left, and stops once nothing is', async () => {
  const { deps, at } = rig([2, 1, 1, 0]);
  const words: string[] = [];
  const done = recoverAgain(deps, who, new AbortController().signal, (text) => words.push(text) > 0);
  await vi.advanceTimersByTimeAsync(30_000 + 60_000 + 120_000 + 300_000);
  await done;
  expect(at).toEqual([0, 30_000, 90_000, 210_000]);
  expect(words).toEqual(['buy milk']);
});

test('offline it waits for the computer to come online, then tries at once', async () => {
  let online = false;
  const { deps, at } = rig([1, 0], () => online);
  const done = recoverAgain(deps, who, new AbortController().signal, () => true);
  await vi.advanceTimersByTimeAsync(600_000);
  expect(at).toEqual([]);
  online = true;
  window.dispatchEvent(new Event('online'));
  await vi.advanceTimersByTimeAsync(0);
  expect(at).toEqual([600_000]);
  await vi.advanceTimersByTimeAsync(30_000);
  await done;
  expect(at).toEqual([600_000, 630_000]);
});

test('signing out (the signal) ends the tries', async () => {
  const { deps, at } = rig([1, 1, 1]);
  const signedIn = new AbortController();
  const done = recoverAgain(deps, who, signedIn.signal, () => true);
  await vi.advanceTimersByTimeAsync(1_000);
  signedIn.abort();
  await done;
  await vi.advanceTimersByTimeAsync(600_000);
  expect(at).toEqual([0]);
});

test('words that come after signing out (the signal) reach no box, so the voice note stays kept', async () => {
  const signedIn = new AbortController();
  const words: string[] = [];
  let reached: boolean | undefined;
  const deps = {
    recover: async (_who: unknown, _stop?: AbortSignal, show?: (text: string) => boolean) => {
      signedIn.abort();
      reached = show?.('buy milk');
      return null;
    },
    waiting: async () => 1,
  };
  await recoverAgain(deps, who, signedIn.signal, (text) => words.push(text) > 0);
  expect(reached).toBe(false);
  expect(words).toEqual([]);
});
