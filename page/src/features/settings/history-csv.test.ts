import { expect, test } from 'vitest';
import { csvCell, historyCsv } from './history-csv';

test.each([
  ['plain', 'Turned on Google sign-in', 'Turned on Google sign-in'],
  ['a formula', '=SUM(A1)', "'=SUM(A1)"],
  ['a plus', '+1', "'+1"],
  ['a minus', '-1', "'-1"],
  ['an at', '@maya', "'@maya"],
  ['a tab', '\tx', "'\tx"],
  ['a carriage return first', '\rx', `"'\rx"`],
  ['a comma', 'a,b', '"a,b"'],
  ['a quote', 'say "hi"', '"say ""hi"""'],
  ['a line feed', 'one\ntwo', '"one\ntwo"'],
  ['a formula with a comma', '=A1,B1', `"'=A1,B1"`],
])('a cell with %s', (_what, value, written) => {
  expect(csvCell(value)).toBe(written);
});

test('the file has the header and one row per entry, joined by CRLF', () => {
  const at = '2026-03-02T10:00:00.000Z';
  expect(historyCsv([{ at, person: { name: 'Maya' }, action: 'a,b', category: 'people' }])).toBe(
    `When,Who,What,Kind\r\n${at},Maya,"a,b",people`,
  );
});
