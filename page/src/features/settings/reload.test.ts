// After a deletion by time or a change of one's own role the cortel is loaded again; a reload that
// fails says so and offers to try again, which loads once more.
import { afterEach, expect, test, vi } from 'vitest';
import { toasts } from '../../../tests/unit/toast-record';
import { RELOAD_FAILED, reloadAfterChange } from './reload';

vi.mock('../../kit/toast', () => import('../../../tests/unit/toast-record'));

afterEach(() => {
  toasts.length = 0;
  vi.restoreAllMocks();
});

const settle = () => new Promise((done) => setTimeout(done, 0));

test.each([
  ['a reload that works says nothing', [true], []],
  ['a failed reload says so, and “Try again” that works ends it', [false, true], [RELOAD_FAILED]],
  ['a reload that fails twice offers to try again each time', [false, false], [RELOAD_FAILED, RELOAD_FAILED]],
] as const)('%s', async (_, answers, said) => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const outcomes = [...answers];
  const reloadAll = vi.fn(() => (outcomes.shift() ? Promise.resolve() : Promise.reject(new TypeError('Failed to fetch'))));
  reloadAfterChange(reloadAll);
  await settle();
  while (reloadAll.mock.calls.length < answers.length) {
    toasts.at(-1)!.action!.onClick();
    await settle();
  }
  for (const shown of toasts) expect(shown.action?.label).toBe('Try again');
  expect(toasts.map((shown) => shown.message)).toEqual(said);
  expect(reloadAll).toHaveBeenCalledTimes(answers.length);
});
