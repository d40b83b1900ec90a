import { describe, expect, test } from 'vitest';
import type { Connection } from '../../api/records';
import { changeTime, dayGroup, dueTag, kindCounts, projectOrder, usedBySentence, usedThisWeek, withoutDueDate } from './day';

// Thursday 5 March 2026, late morning in Stockholm.
const clock = { now: '2026-03-05T10:00:00Z', timeZone: 'Europe/Stockholm' };

test.each([
  ['Today', 'Due today'],
  ['Tomorrow', 'Due tomorrow'],
  ['Fri 6 Mar', 'Due Fri 6 Mar'],
  ['Next week', 'Due Next week'],
])('the due tag of %s', (label, tag) => {
  expect(dueTag(label)).toBe(tag);
});

test.each([
  ['Send the contract by Fri 6 Mar', 'Send the contract'],
  ['Send the contract by Fri 6 Mar.', 'Send the contract'],
  ['Send the contract by 6 Mar.', 'Send the contract'],
  ['Send the contract by Sat 7 Mar', 'Send the contract by Sat 7 Mar'],
  ['Send the contract by Friday', 'Send the contract by Friday'],
])('a coming-up text loses the date its tag says: %s', (text, shown) => {
  expect(withoutDueDate({ text, dueAt: '2026-03-06T12:00:00Z' }, clock)).toBe(shown);
});

describe('the AI tools used this week', () => {
  const connection = (app: string, status: Connection['status'], lastUsedAt: string | null) =>
    ({ app, status, lastUsedAt }) as Connection;
  test('newest first, one per app, only working ones used within 7 days', () => {
    const used = usedThisWeek(
      [
        connection('cc', 'ok', '2026-03-01T10:00:00Z'),
        connection('cursor', 'ok', '2026-03-05T09:00:00Z'),
        connection('cc', 'ok', '2026-03-04T10:00:00Z'),
        connection('codex', 'revoked', '2026-03-05T09:30:00Z'),
        connection('gemini', 'ok', '2026-02-26T09:59:00Z'),
        connection('gpt', 'ok', null),
      ],
      clock,
    );
    expect(used.map((c) => [c.app, c.lastUsedAt])).toEqual([
      ['cursor', '2026-03-05T09:00:00Z'],
      ['cc', '2026-03-04T10:00:00Z'],
    ]);
  });

  test.each([
    [['cc'], 'Used by Claude Code'],
    [['cc', 'cursor'], 'Used by Claude Code and Cursor'],
    [['cc', 'cursor', 'codex'], 'Used by Claude Code, Cursor and Codex'],
  ])('%j', (apps, sentence) => {
    expect(usedBySentence(apps.map((app) => ({ app })))).toBe(sentence);
  });
});

test('the ledger counts what is active and still true, per kind, singular for one', () => {
  const memory = (kind: 'decision' | 'status' | 'fact', state: 'active' | 'pending_review' = 'active', validTo: string | null = null) => ({ kind, state, validTo });
  const counts = kindCounts([
    memory('decision'),
    memory('decision'),
    memory('status'),
    memory('fact', 'pending_review'),
    memory('fact', 'active', '2026-01-01T00:00:00Z'),
  ]);
  expect(counts.map(({ kind, count, label }) => `${kind} ${count} ${label}`)).toEqual([
    'decision 2 Decisions',
    'status 1 Status',
    'preference 0 Preferences',
    'fact 0 Facts',
    'lesson 0 Lessons',
  ]);
});

describe('day groups reach back to this week’s Monday', () => {
  test.each([
    { now: '2026-03-05T10:00:00Z', at: '2026-03-05T06:00:00Z', group: 'Today', time: '07:00' },
    { now: '2026-03-05T10:00:00Z', at: '2026-03-04T21:00:00Z', group: 'Yesterday', time: '22:00' },
    { now: '2026-03-05T10:00:00Z', at: '2026-03-03T10:00:00Z', group: 'Earlier this week', time: 'Tue 3 Mar' },
    { now: '2026-03-05T10:00:00Z', at: '2026-03-02T00:30:00Z', group: 'Earlier this week', time: 'Mon 2 Mar' },
    { now: '2026-03-05T10:00:00Z', at: '2026-03-01T22:30:00Z', group: 'Earlier', time: 'Sun 1 Mar' },
    // On a Monday the day before is yesterday, and nothing else is this week.
    { now: '2026-03-09T10:00:00Z', at: '2026-03-08T10:00:00Z', group: 'Yesterday', time: '11:00' },
    { now: '2026-03-09T10:00:00Z', at: '2026-03-07T10:00:00Z', group: 'Earlier', time: 'Sat 7 Mar' },
    // On a Sunday the week reaches back six days.
    { now: '2026-03-08T10:00:00Z', at: '2026-03-02T10:00:00Z', group: 'Earlier this week', time: 'Mon 2 Mar' },
  ])('$at seen on $now', ({ now, at, group, time }) => {
    const on = { now, timeZone: clock.timeZone };
    expect([dayGroup(at, on), changeTime(at, on)]).toEqual([group, time]);
  });
});

test('projects at risk come first, then the most recently active', () => {
  const project = (name: string, health: 'good' | 'risk', lastActivityAt: string | null) => ({ name, health, lastActivityAt });
  const order = projectOrder([
    project('quiet', 'good', null),
    project('old', 'good', '2026-01-01T00:00:00Z'),
    project('new', 'good', '2026-03-01T00:00:00Z'),
    project('late risk', 'risk', '2026-01-01T00:00:00Z'),
    project('risk', 'risk', '2026-03-02T00:00:00Z'),
  ]);
  expect(order.map((p) => p.name)).toEqual(['risk', 'late risk', 'new', 'old', 'quiet']);
});
