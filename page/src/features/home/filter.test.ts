import { expect, test } from 'vitest';
import { filterOf } from './filter';

const work = { slug: 'work', name: 'Work' };
const projects = [{ id: 'p1', name: 'Spring launch', area: { id: 'a1', slug: 'work', name: 'Work', color: '' } }];

test.each([
  [{}, null],
  [{ project: 'p1' }, { project: 'p1', area: 'work', label: 'Spring launch' }],
  [{ project: 'p1', area: 'home' }, { project: 'p1', area: 'work', label: 'Spring launch' }],
  [{ area: 'work' }, { project: null, area: 'work', label: 'Work' }],
  // An address naming what the cortel does not hold shows everything.
  [{ project: 'gone' }, null],
  [{ project: 'gone', area: 'work' }, { project: null, area: 'work', label: 'Work' }],
  [{ area: 'nowhere' }, null],
])('the address %j filters by %j', (q, filter) => {
  expect(filterOf(q, projects, [work])).toEqual(filter);
});
