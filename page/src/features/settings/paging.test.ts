import { expect, test } from 'vitest';
import { pageSpan } from './paging';

test.each([
  ['one page', 0, 30, 30, null],
  ['the first of three', 0, 50, 120, { label: '1–50 of 120', newer: false, older: true }],
  ['the second', 50, 50, 120, { label: '51–100 of 120', newer: true, older: true }],
  ['the last', 100, 20, 120, { label: '101–120 of 120', newer: true, older: false }],
  ['a last page that ends on the total', 50, 50, 100, { label: '51–100 of 100', newer: true, older: false }],
])('%s', (_case, offset, shown, total, span) => {
  expect(pageSpan(offset, shown, total)).toEqual(span);
});
