import { expect, test } from 'vitest';
import { RANGE_NEEDS_END, START_AFTER_END, countsPhrase, deleteRequest, previewRequest, previewSentence, sheetCounts, sheetTitle, type Preview } from './delete-window';

const local = (text: string) => new Date(text).toISOString();

test.each([
  ['the last hour', 'hour', '', '', { body: { window: 'hour' } }],
  ['everything', 'all', '', '', { body: { window: 'all' } }],
  ['a range', 'range', '2026-03-01T09:00', '2026-03-02T09:00', { body: { window: 'range', from: local('2026-03-01T09:00'), to: local('2026-03-02T09:00') } }],
  ['a range without a start', 'range', '', '2026-03-02T09:00', { body: { window: 'range', to: local('2026-03-02T09:00') } }],
  ['a range without an end', 'range', '2026-03-01T09:00', '', { notYet: RANGE_NEEDS_END }],
  ['a start after the end', 'range', '2026-03-03T09:00', '2026-03-02T09:00', { notYet: START_AFTER_END }],
] as const)('%s', (_case, choice, from, to, request) => {
  expect(previewRequest(choice, from, to)).toEqual(request);
});

const preview = (from: string | null, counts: Partial<Preview['counts']>, items: number): Preview => ({
  from,
  to: '2026-03-02T09:00:00.000Z',
  counts: { sources: 0, memories: 0, toCheck: 0, files: 0, chats: 0, ...counts },
  items,
  confirm: `delete ${items} items`,
});

test('the counts read as a sentence, chats only when there are some', () => {
  expect(countsPhrase(preview(null, { sources: 1, memories: 2 }, 3).counts)).toBe(
    '1 source, 2 facts kept, 0 waiting in To check and 0 stored files',
  );
  expect(countsPhrase(preview(null, { memories: 1, files: 2, chats: 1 }, 3).counts)).toBe(
    '0 sources, 1 fact kept, 0 waiting in To check, 2 stored files and 1 chat message',
  );
  expect(previewSentence(preview(null, {}, 0))).toBe('Nothing was saved in this window.');
  expect(sheetCounts(preview(null, { sources: 1 }, 1))).toBe('1 source, 0 facts kept, 0 waiting in To check and 0 stored files: 1 item in all.');
});

test('the deletion names the window that was counted, and no start when it had none', () => {
  const open = preview(null, { sources: 1 }, 1);
  expect(deleteRequest(open, 'delete 1 items')).toEqual({ window: 'range', to: open.to, confirm: 'delete 1 items' });
  const closed = preview('2026-03-01T09:00:00.000Z', { sources: 1 }, 1);
  expect(deleteRequest(closed, 'x')).toEqual({ window: 'range', from: closed.from, to: closed.to, confirm: 'x' });
  const at = (iso: string) => iso.slice(0, 10);
  expect(sheetTitle('range', open, at)).toBe('Delete what was saved up to 2026-03-02?');
  expect(sheetTitle('range', closed, at)).toBe('Delete what was saved between 2026-03-01 and 2026-03-02?');
  expect(sheetTitle('day', open, at)).toBe('Delete what was saved in the last day?');
  expect(sheetTitle('all', open, at)).toBe('Delete everything Quillon saved?');
});
