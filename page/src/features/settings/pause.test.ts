import { describe, expect, test } from 'vitest';
import { minutesLeft, pauseEnd, untilNextMinute } from './pause';

describe('a timed pause counts its minutes on the server’s clock', () => {
  // The server's clock is five minutes behind this computer's.
  const arrived = Date.parse('2026-03-02T10:05:00Z');
  const end = pauseEnd('2026-03-02T10:15:00Z', '2026-03-02T10:00:00Z', arrived);

  test.each([
    ['just after the answer', 0, 15, 60_000],
    ['half a minute on', 30_000, 15, 30_000],
    ['one minute on', 60_000, 14, 60_000],
    ['a second before the end', 15 * 60_000 - 1_000, 1, 1_000],
    ['at the end', 15 * 60_000, 1, 0],
    ['after the end', 16 * 60_000, 1, 0],
  ])('%s', (_when, after, minutes, next) => {
    expect(minutesLeft(end, arrived + after)).toBe(minutes);
    expect(untilNextMinute(end, arrived + after)).toBe(next);
  });
});
