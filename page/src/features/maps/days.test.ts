import { describe, expect, test } from 'vitest';
import { axisDay, replayDay } from './days';

// Late evening in Auckland is already the next day there: the days are the session's, never the
// test machine's, and are written day first.
const clock = { now: '2026-12-18T10:30:00Z', timeZone: 'Pacific/Auckland' }; // Fri 18 Dec 23:30 local

describe('the days of the Over time view', () => {
  test.each([
    [0, 'Today'],
    [7, '11 Dec'],
    [56, '23 Oct'],
  ])('the axis line %i days back reads %s', (ago, label) => {
    expect(axisDay(ago, clock)).toBe(label);
  });

  test.each([
    [0, 'Today, 18 December'],
    [1, '17 Dec'],
    [60, '19 Oct'],
  ])('the replay %i days back reads %s', (back, label) => {
    expect(replayDay(back, clock)).toBe(label);
  });
});
