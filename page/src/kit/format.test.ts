import { describe, expect, test } from 'vitest';
import {
  byCount, clipTime, clockTime, countPhrase, dateWithYear, dayDifference, daysBack, duePhrase, duration,
  dayMonth, lastUsed, list, longWeekdayDate, number, readClipTime, relativeDay, relativeTime, sameMonth, sentences,
  shortDate, shortWeekdayDate, weekday, withoutPrefix,
} from './format';

// The session's clock: late evening in Auckland is already the next day there, so every date
// below is read in that zone and never in the zone of the machine running the tests.
const clock = { now: '2026-03-03T10:30:00Z', timeZone: 'Pacific/Auckland' }; // Tue 3 Mar 23:30 local
const minutesAgo = (m: number) => new Date(Date.parse(clock.now) - m * 60_000);

describe('dates are read in the session time zone against the session now', () => {
  test.each([
    ['2026-03-03T10:30:00Z', 'today', 'Tue 3 Mar', 'Tuesday 3 March', '23:30', 1],
    ['2026-03-02T11:30:00Z', 'today', 'Tue 3 Mar', 'Tuesday 3 March', '00:30', 1],
    ['2026-03-02T10:59:00Z', 'yesterday', 'Mon 2 Mar', 'Monday 2 March', '23:59', 0],
    ['2026-02-27T09:00:00Z', '4 days ago', 'Fri 27 Feb', 'Friday 27 February', '22:00', 4],
    ['2026-02-22T01:00:00Z', 'last week', 'Sun 22 Feb', 'Sunday 22 February', '14:00', 6],
    ['2026-02-12T01:00:00Z', '12 Feb', 'Thu 12 Feb', 'Thursday 12 February', '14:00', 3],
  ])('%s', (when, day, shortWeek, longWeek, time, monday0) => {
    expect(relativeDay(when, clock)).toBe(day);
    expect(shortWeekdayDate(when, clock)).toBe(shortWeek);
    expect(longWeekdayDate(when, clock)).toBe(longWeek);
    expect(clockTime(when, clock)).toBe(time);
    expect(weekday(when, clock)).toBe(monday0);
  });

  test('a future date is today', () => {
    expect(relativeDay('2026-03-10T00:00:00Z', clock)).toBe('today');
  });

  test('day difference counts calendar days, not 24-hour spans', () => {
    // 23:30 and 00:30 the next day local: one calendar day apart, one hour in time.
    expect(dayDifference('2026-03-02T10:30:00Z', { ...clock, now: '2026-03-02T11:30:00Z' })).toBe(1);
  });

  test('days across a daylight-saving change still count whole days', () => {
    const berlin = { now: '2026-03-30T08:00:00Z', timeZone: 'Europe/Berlin' };
    expect(dayDifference('2026-03-28T08:00:00Z', berlin)).toBe(2);
    expect(clockTime('2026-03-30T08:00:00Z', berlin)).toBe('10:00');
  });

  test('short dates and same month', () => {
    expect(shortDate('2026-03-03T10:00:00Z', clock)).toBe('3 Mar');
    expect(dayMonth('2026-03-03T10:00:00Z', clock)).toBe('3 March');
    expect(dayMonth('2026-12-18T10:59:00Z', clock)).toBe('18 December'); // 23:59 local
    expect(dateWithYear('2025-12-31T10:00:00Z', clock)).toBe('31 Dec 2025');
    expect(sameMonth('2026-03-01T00:00:00Z', clock)).toBe(true);
    expect(sameMonth('2026-02-28T10:59:00Z', clock)).toBe(false); // 28 Feb 23:59 local
  });
});

test.each([
  [0, 'just now'],
  [0.5, 'just now'],
  [1, '1 minute ago'],
  [59, '59 minutes ago'],
  [60, '1 hour ago'],
  [61, '1 hour ago'],
  [23 * 60 + 59, '23 hours ago'],
  [25 * 60, 'yesterday'],
])('relative time %s minutes ago reads %s', (minutes, text) => {
  expect(relativeTime(minutesAgo(minutes), clock)).toBe(text);
});

test('last used', () => {
  expect(lastUsed(minutesAgo(25 * 60), clock)).toBe('last yesterday');
  expect(lastUsed('2026-02-22T01:00:00Z', clock)).toBe('last week');
  expect(lastUsed(minutesAgo(10), clock)).toBe('last today');
});

test.each([
  [0, '0 min'],
  [29, '0 min'],
  [59, '1 min'],
  [3599, '1 h 00 min'],
  [3600, '1 h 00 min'],
  [5400, '1 h 30 min'],
  [36_000 + 300, '10 h 05 min'],
])('a duration of %s seconds reads %s', (seconds, text) => {
  expect(duration(seconds)).toBe(text);
});

test('clip times go both ways', () => {
  expect(clipTime(62 * 60_000 + 5_000)).toBe('62:05');
  expect(clipTime(5_999)).toBe('00:05');
  expect(readClipTime('62:05')).toBe(62 * 60_000 + 5_000);
  expect(readClipTime('0:07')).toBe(7_000);
  for (const bad of ['62:5', ':05', '1:05:00', 'a:05', '']) expect(readClipTime(bad)).toBeNull();
});

test('counts, lists, dues and labels', () => {
  expect(countPhrase(1, 'file')).toBe('1 file');
  expect(countPhrase(0, 'file')).toBe('0 files');
  expect(countPhrase(3, 'file')).toBe('3 files');
  expect([0, 1, 2].map((count) => byCount(count, 'it', 'them'))).toEqual(['them', 'it', 'them']);
  expect(number(1234567)).toBe('1,234,567');
  expect(list([])).toBe('');
  expect(list(['a'])).toBe('a');
  expect(list(['a', 'b'])).toBe('a and b');
  expect(list(['a', 'b', 'c'])).toBe('a, b and c');
  expect(duePhrase('Today')).toBe('today');
  expect(duePhrase('Tomorrow')).toBe('tomorrow');
  expect(duePhrase('Fri 6 Mar')).toBe('on Fri 6 Mar');
  expect(withoutPrefix('Email · 31 Oct')).toBe('31 Oct');
  expect(withoutPrefix('Slack ·  #hiring · today')).toBe('#hiring · today');
  expect(withoutPrefix('No prefix')).toBe('No prefix');
  expect(daysBack(2, clock)).toBe('2026-03-01T10:30:00.000Z');
});

test.each([
  [['Codex is not installed on this computer', 'Reading waits.'], 'Codex is not installed on this computer. Reading waits.'],
  [['Claude Code has not been tested as a reader', 'Reading waits.'], 'Claude Code has not been tested as a reader. Reading waits.'],
  [['Quillon couldn’t make /x: No such file or directory', 'Nothing was written.'], 'Quillon couldn’t make /x: No such file or directory. Nothing was written.'],
  [['It ended.', 'Next.'], 'It ended. Next.'],
  [['Is it “done.”', 'Yes!'], 'Is it “done.” Yes!'],
  [['', 'Reading waits.'], 'Reading waits.'],
  [['  Reading waits  '], 'Reading waits.'],
] as const)('sentences are joined with a full stop where one is missing: %j', (parts, joined) => {
  expect(sentences(...parts)).toBe(joined);
});
