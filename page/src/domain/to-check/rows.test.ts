import { describe, expect, test } from 'vitest';
import type { CheckItem, RemovedFile, ShellGroup } from '../../controller/to-check';
import { type CheckFilter, checkAddress, checkRows, compactRows, groupTitle, removedFileWarning, rowsTotal } from './rows';

const area = (slug: string) => ({ id: `area-${slug}`, slug, name: slug, color: '--a-x' });
const card = (id: string, areaSlug: string, project: string | null) =>
  ({ id, memory: { area: area(areaSlug), project: project && { id: project, slug: project, name: project } } }) as unknown as CheckItem;
const file = (id: string, areaSlug: string) => ({ id, area: area(areaSlug) }) as unknown as RemovedFile;
const group = (id: string, areaSlug: string, left: (string | null)[]) =>
  ({
    id,
    area: area(areaSlug),
    left: left.map((project, at) => ({ id: `${id}-${at}`, text: '', project })),
  }) as unknown as ShellGroup;

const lists = {
  checks: [card('c1', 'work', 'launch'), card('c2', 'home', null), card('c3', 'work', null)],
  removedFiles: [file('f1', 'work'), file('f2', 'home')],
  groups: [group('g1', 'home', ['launch', null]), group('g2', 'work', [null, null, null])],
};

const byArea = (slug: string): CheckFilter => ({ area: slug, project: null, label: slug });
const byProject = (id: string, slug = 'home'): CheckFilter => ({ area: slug, project: id, label: id });

describe('what a filter lists, in order, and its total', () => {
  test.each([
    { name: 'no filter', filter: null, ids: ['c1', 'c2', 'c3', 'f1', 'f2', 'g1', 'g2'], total: 10 },
    { name: 'an area', filter: byArea('work'), ids: ['c1', 'c3', 'f1', 'g2'], total: 6 },
    { name: 'another area', filter: byArea('home'), ids: ['c2', 'f2', 'g1'], total: 4 },
    // A project filter ignores the area: a group of another area is in when an item left is.
    { name: 'a project', filter: byProject('launch'), ids: ['c1', 'g1'], total: 3 },
    { name: 'a project with nothing waiting', filter: byProject('quiet'), ids: [], total: 0 },
  ])('$name', ({ filter, ids, total }) => {
    const rows = checkRows(lists, filter);
    expect(rows.map((row) => row.id)).toEqual(ids);
    expect(rowsTotal(rows)).toBe(total);
  });

  test('the compact list puts groups first, then cards, then removed files', () => {
    expect(compactRows(lists).map((row) => row.id)).toEqual(['g1', 'g2', 'c1', 'c2', 'c3', 'f1', 'f2']);
  });

  test.each([
    [null, '#/check'],
    [byArea('work'), '#/check?area=work'],
    [byProject('p 1'), '#/check?project=p%201'],
  ])('the address of %j', (filter, address) => {
    expect(checkAddress(filter)).toBe(address);
  });
});

describe('a group title counts what is left', () => {
  const left = (n: number) => Array.from({ length: n }, (_, at) => ({ id: String(at), text: '', project: null, onServer: true }));
  test.each([
    { title: '12 things from notes.zip', recordingId: null, left: 3, shows: '3 things from notes.zip' },
    { title: '12 things from notes.zip', recordingId: null, left: 1, shows: '1 thing from notes.zip' },
    { title: '1 note from Slack', recordingId: null, left: 1, shows: '1 note from Slack' },
    { title: '5 notes from Slack', recordingId: null, left: 2, shows: '2 notes from Slack' },
    { title: '4 things from the standup', recordingId: 'r1', left: 2, shows: '4 things from the standup' },
    { title: 'Beta plan.pdf', recordingId: null, left: 1, shows: 'Beta plan.pdf' },
    { title: 'Notes from 12 things', recordingId: null, left: 1, shows: 'Notes from 12 things' },
  ])('$title with $left left', ({ title, recordingId, left: count, shows }) => {
    expect(groupTitle({ title, recordingId, left: left(count) })).toBe(shows);
  });
});

test.each([
  [1, 'Remove deletes it from Quillon, with what was saved only from it. This can’t be undone.'],
  [2, 'Remove deletes both saved versions from Quillon, with what was saved only from them. This can’t be undone.'],
  [5, 'Remove deletes all 5 saved versions from Quillon, with what was saved only from them. This can’t be undone.'],
])('the warning of a removed file with %i saved versions', (versions, warning) => {
  expect(removedFileWarning(versions)).toBe(warning);
});
