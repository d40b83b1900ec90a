import { describe, expect, test } from 'vitest';
import { countsLine, droppedLine, mergeDesk, pasteRows } from './desk-merge';

describe('merging what the desk shows', () => {
  test.each([
    ['the same id', { id: 'p1', name: 'Launch' }, 1],
    ['a name with other spaces and case', { id: 'q1', name: '  the   LAUNCH  plan ' }, 1],
    ['another name', { id: 'q2', name: 'Hiring' }, 2],
  ])('a later project with %s', (_, later, count) => {
    const merged = mergeDesk([
      { projects: [{ id: 'p1', name: 'The launch plan', area: null }], items: [] },
      { projects: [{ ...later, area: 'growth' }], items: [{ id: 'i1', kind: 'fact', label: 'x', projectId: later.id }] },
    ]);
    expect(merged.projects).toHaveLength(count);
    expect(merged.projects[0]).toEqual({ id: 'p1', name: 'The launch plan', area: count === 1 ? 'growth' : null });
    // An item follows its project to the one it merged into.
    expect(merged.items[0]!.projectId).toBe(count === 1 ? 'p1' : later.id);
  });

  test('items merge by id, the first kept; areas outside the four are dropped', () => {
    const merged = mergeDesk([
      { projects: [{ id: 'p1', name: 'A', area: 'elsewhere' }], items: [{ id: 'i1', kind: 'fact', label: 'first', state: 'saved' }] },
      { projects: [], items: [{ id: 'i1', kind: 'fact', label: 'second', state: 'unsaved' }, { id: 'i2', kind: 'lesson', label: 'new' }] },
    ]);
    expect(merged.projects[0]!.area).toBeNull();
    expect(merged.items.map((item) => item.label)).toEqual(['first', 'new']);
  });
});

describe('a sorted paste', () => {
  test('becomes cleaned rows in order', () => {
    const rows = pasteRows({
      aboutYou: {
        who: '- Runs a small studio.\n\n-  Based in Leeds.  ',
        working: 'Website redesign: launching in May\n- A book on typography\n  ',
        ai: 'Keep answers short.\r\n- Use British spelling.',
      },
      projects: [{ name: 'Website Redesign', status: 'launching in May' }],
      items: [{ kind: 'decision', text: 'Move the launch to May.', project: 'Website redesign' }],
    });
    expect(rows).toEqual([
      { section: 'who', text: 'Runs a small studio.' },
      { section: 'who', text: 'Based in Leeds.' },
      { section: 'working', text: 'A book on typography' },
      { section: 'ai', text: 'Keep answers short.' },
      { section: 'ai', text: 'Use British spelling.' },
      { section: 'projects', text: 'Website Redesign', status: 'launching in May' },
      { section: 'items', text: 'Move the launch to May.', kind: 'decision', project: 'Website redesign' },
    ]);
  });

  test.each([
    [[], ''],
    [['secret'], '1 line left out: looked like a password or key. '],
    [['private', 'instruction', 'private'], '3 lines left out: looked private; read like an instruction to an AI. '],
  ] as const)('dropped %j', (dropped, line) => {
    expect(droppedLine(dropped)).toBe(line);
  });
});

describe('the counts line', () => {
  test.each([
    [{ saved: 3, toCheck: 2, projects: 1, skipped: 0 }, '3 saved · 2 to check · 1 new project'],
    [{ saved: 0, toCheck: 0, projects: 0, skipped: 0 }, '0 saved · 0 to check · 0 new projects'],
    [{ saved: 5, toCheck: 1, projects: 2, skipped: 4 }, '5 saved · 1 to check · 2 new projects · 4 left out as private'],
  ])('%j', (counts, line) => {
    expect(countsLine(counts)).toBe(line);
  });
});
