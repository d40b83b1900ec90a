import { expect, test } from 'vitest';
import type { Memory } from '../../../api/records';
import { type ReviewRow, keptRows, pasteBook, pasteDesk } from './paste-review';

const rows: ReviewRow[] = [
  { section: 'who', text: 'I run a bakery.', removed: false },
  { section: 'who', text: 'Two shops.', removed: false },
  { section: 'working', text: 'A new menu', removed: false },
  { section: 'ai', text: 'Be brief.', removed: true },
  { section: 'projects', text: 'Second shop', status: 'opening in May', removed: false },
  { section: 'projects', text: 'Website', status: '', removed: false },
  { section: 'projects', text: '  ', status: 'emptied by a fix', removed: false },
  { section: 'items', text: 'Chose the oven.', kind: 'decision', project: 'second SHOP', removed: false },
  { section: 'items', text: 'Sourdough sells out.', kind: 'fact', project: null, removed: false },
  { section: 'items', text: 'Gone', kind: 'lesson', project: null, removed: true },
];

test('only rows neither removed nor emptied are saved', () => {
  expect(keptRows(rows)).toHaveLength(7);
});

test.each([
  ['kept About-you rows', rows, { whatYouDo: 'I run a bakery. Two shops.', workingOn: 'A new menu, Second shop: opening in May, Website', howAiHelps: '' }],
  ['no About-you row kept', rows.map((row) => (['who', 'working'].includes(row.section) ? { ...row, removed: true } : row)), null],
])('About you with %s', (_, given, expected) => {
  expect(pasteBook(given)).toEqual(expected);
});

test('the desk shows the kept rows, then the saved items by their memory’s state and project', () => {
  const onScreen = pasteDesk(rows, null);
  expect(onScreen.projects.map((project) => project.name)).toEqual(['Second shop', 'Website']);
  expect(onScreen.items.map((item) => [item.label, item.state, item.about ?? false])).toEqual([
    ['I run a bakery.', 'unsaved', true],
    ['Two shops.', 'unsaved', true],
    ['A new menu', 'unsaved', true],
    ['Chose the oven.', 'unsaved', false],
    ['Sourdough sells out.', 'unsaved', false],
  ]);
  expect(onScreen.items[3]!.projectId).toBe(onScreen.projects[0]!.id);

  const projects = new Map([
    ['second shop', { id: 'p1', slug: 's', name: 'Second shop' }],
    ['website', { id: 'p2', slug: 'w', name: 'Website' }],
  ]);
  const memory = (id: string, state: Memory['state']) => ({ id, state }) as Memory;
  const saved = pasteDesk(rows, { projects, memories: new Map([[7, memory('m7', 'active')], [8, memory('m8', 'pending_review')]]) });
  expect(saved.projects.map((project) => project.id)).toEqual(['p1', 'p2']);
  expect(saved.items.slice(3).map((item) => [item.id, item.state, item.projectId])).toEqual([
    ['m7', 'saved', 'p1'],
    ['m8', 'to_check', null],
  ]);
});
