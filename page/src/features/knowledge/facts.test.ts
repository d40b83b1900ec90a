import { describe, expect, test } from 'vitest';
import type { DocumentHit } from '../../api/records';
import { askTitle, changeLabel, decisionTimeline, documentType, everythingElse, isCurrent, latestLine, personLine, waitSentence } from './facts';

const clock = { now: '2026-03-05T10:00:00Z', timeZone: 'Europe/Stockholm' };

test.each([
  ['cc', 'file', 'Chat'],
  ['drive', 'ai_session', 'Chat'],
  ['file', 'chat_export', 'Chat'],
  ['gmail', 'message', 'Email'],
  ['outlook', 'document', 'Email'],
  ['jira', 'document', 'Issue'],
  ['github', 'message', 'Issue'],
  ['slack', 'message', 'Message'],
  ['notion', 'document', 'Page'],
  ['web', 'web_page', 'Page'],
  ['app', 'note', 'Note'],
  ['drive', 'document', 'File'],
  ['somewhere-new', 'file', 'File'],
])('a document of %s of kind %s is a %s', (app, kind, type) => {
  expect(documentType({ app, kind: kind as DocumentHit['kind'] })).toBe(type);
});

test.each([
  ['Budget 2025.xlsx', 'Budget 2025'],
  ['notes.v2.md', 'notes.v2'],
  ['Q3 plan', 'Q3 plan'],
  ['Version 2.', 'Version 2.'],
  ['report.pdf ', 'report.pdf '],
])('"Ask about it" on %s asks %s', (title, asked) => {
  expect(askTitle(title)).toBe(asked);
});

test.each([
  [{ validTo: null, replacedBy: null }, true],
  [{ validTo: '2026-01-01T00:00:00Z', replacedBy: null }, false],
  [{ validTo: null, replacedBy: 'm2' }, false],
])('current: %j', (memory, current) => {
  expect(isCurrent(memory)).toBe(current);
});

const memory = (id: string, kind: 'decision' | 'status' | 'fact' | 'lesson' | 'preference', recordedAt: string, replacedBy: string | null = null) => ({
  id,
  kind,
  text: `${id} text`,
  recordedAt,
  replacedBy,
});

describe('the project’s latest line', () => {
  const statusOld = memory('s1', 'status', '2026-02-01T10:00:00Z');
  const statusNew = memory('s2', 'status', '2026-03-02T10:00:00Z');
  const statusReplaced = memory('s3', 'status', '2026-03-04T10:00:00Z', 's1');
  const waiting = memory('w1', 'status', '2026-03-04T10:00:00Z');
  test.each([
    { name: 'the newest status not replaced', status: 'On track', memories: [statusNew, statusOld, statusReplaced], waiting: [waiting], line: 's2 text · 2 Mar' },
    { name: 'no status, none of its own: the first waiting', status: '', memories: [], waiting: [memory('f', 'fact', '2026-03-01T00:00:00Z'), waiting], line: 'w1 text · waiting in To check' },
    { name: 'a status of its own wins over waiting', status: 'On track', memories: [], waiting: [waiting], line: 'On track' },
    { name: 'nothing at all', status: '', memories: [], waiting: [], line: '—' },
  ])('$name', ({ status, memories, waiting: waits, line }) => {
    expect(latestLine({ status }, memories, waits, clock)).toBe(line);
  });
});

test('decisions run oldest first, a replaced one with the date of what replaced it, or none when that is missing', () => {
  const timeline = decisionTimeline(
    [
      memory('d3', 'decision', '2026-03-03T10:00:00Z'),
      memory('d1', 'decision', '2026-01-10T10:00:00Z', 'd3'),
      memory('d2', 'decision', '2026-02-10T10:00:00Z', 'gone'),
      memory('s', 'status', '2026-01-01T10:00:00Z'),
    ],
    clock,
  );
  expect(timeline.map((entry) => [entry.memory.id, entry.replaced])).toEqual([
    ['d1', ' · replaced 3 Mar'],
    ['d2', ' · replaced '],
    ['d3', ''],
  ]);
});

test('everything else saved groups status, facts, preferences and lessons, only those with some', () => {
  const groups = everythingElse([
    memory('l', 'lesson', '2026-01-01T00:00:00Z'),
    memory('d', 'decision', '2026-01-01T00:00:00Z'),
    memory('f', 'fact', '2026-01-01T00:00:00Z'),
    memory('s', 'status', '2026-01-01T00:00:00Z'),
  ]);
  expect(groups.map((group) => [group.title, group.memories.map((m) => m.id)])).toEqual([
    ['Status updates', ['s']],
    ['Facts', ['f']],
    ['Lessons', ['l']],
  ]);
  expect(everythingElse([memory('d', 'decision', '2026-01-01T00:00:00Z')])).toEqual([]);
});

test.each([
  [{ memoryId: 'w', change: 'new' as const }, 'To check'],
  [{ memoryId: 'w', change: 'replaced' as const }, 'To check'],
  [{ memoryId: 'a', change: 'replaced' as const }, 'Updated'],
  [{ memoryId: 'a', change: 'kept' as const }, 'Kept'],
  [{ memoryId: 'a', change: 'new' as const }, ''],
])('the change %j says %s', (change, label) => {
  expect(changeLabel(change, new Set(['w']))).toBe(label);
});

test.each([
  [{ role: 'Design lead', meetings: 3, notes: 1 }, 'Design lead'],
  [{ role: '', meetings: 1, notes: 2 }, '1 meeting · 2 notes'],
  [{ role: '', meetings: 0, notes: 1 }, '1 note'],
  [{ role: '', meetings: 2, notes: 0 }, '2 meetings'],
])('a person on the project: %j', (person, line) => {
  expect(personLine(person)).toBe(line);
});

test.each([
  [1, '1 thing waits in To check. Keep what’s right and it’s saved here, for your AI tools to use.'],
  [3, '3 things wait in To check. Keep what’s right and it’s saved here, for your AI tools to use.'],
])('what waits: %i', (count, sentence) => {
  expect(waitSentence(count)).toBe(sentence);
});
