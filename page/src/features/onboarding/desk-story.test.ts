import { describe, expect, test } from 'vitest';
import { deskSummary, queueItems, type DeskItem } from './desk-story';

const item = (id: string, kind: DeskItem['kind'], extra: Partial<DeskItem> = {}): DeskItem => ({ id, kind, label: id, ...extra });

describe('the summary sentence', () => {
  const projects = [{ id: 'p1', name: 'Launch' }, { id: 'p2', name: 'Hiring' }];
  test.each([
    ['waiting', [], [], 'Waiting for your AI tool. Nothing saved yet.'],
    ['connected', [], projects, 'Your AI tool is connected. Nothing saved yet. Projects: Launch (0), Hiring (0).'],
    [
      'saving',
      [item('a', 'decision', { state: 'saved', projectId: 'p1' }), item('b', 'decision', { state: 'saved' }), item('c', 'fact', { state: 'saved', projectId: 'p1' })],
      [],
      'Saving what it finds. 3 things saved: 2 decisions, 1 fact.',
    ],
    [
      'reading',
      [item('a', 'status', { state: 'to_check' })],
      [],
      'Your AI tool is reading your work. 1 thing waiting in To check: 1 status update.',
    ],
    [
      'done',
      [
        item('a', 'lesson', { state: 'saved', projectId: 'p2' }),
        item('b', 'preference', { state: 'to_check', projectId: 'p2' }),
        item('c', 'fact', { state: 'unsaved', about: true }),
        item('d', 'fact', { state: 'saved', about: true }),
      ],
      projects,
      'Setup is done. 4 things: 1 preference, 1 lesson, 2 About you lines. 2 saved, 1 waiting in To check, 1 not saved yet. ' +
        'Projects: Launch (0), Hiring (2).',
    ],
  ] as const)('on %s', (stage, items, list, sentence) => {
    expect(deskSummary(stage, items, list)).toBe(sentence);
  });
});

describe('the flight queue', () => {
  const ids = (n: number, from = 0) => Array.from({ length: n }, (_, i) => `i${from + i}`);

  test('what the desk had at its first draw shows at once; later items wait their turn', () => {
    const first = queueItems(null, ids(3), false);
    expect(first).toEqual({ shown: ids(3), waiting: [] });
    const later = queueItems(first, ids(5), false);
    expect(later).toEqual({ shown: ids(3), waiting: ['i3', 'i4'] });
  });

  test.each([
    [12, 0, 12],
    [13, 7, 6],
    [30, 24, 6],
  ])('with %i waiting, %i show at once and %i fly', (waiting, atOnce, fly) => {
    const queue = queueItems(queueItems(null, [], false), ids(waiting), false);
    expect(queue.shown).toEqual(ids(atOnce));
    expect(queue.waiting).toEqual(ids(fly, atOnce));
  });

  test('with reduced motion every item shows and nothing waits', () => {
    const queue = queueItems({ shown: ['i0'], waiting: ['i1'] }, ids(4), true);
    expect(queue).toEqual({ shown: ids(4), waiting: [] });
  });
});
