// Deleting what was saved in a window of time: what the chosen window asks the service to count,
// the sentences of the count, and what the deletion sends once the person typed the phrase.
import type { Answered, CallArgs } from '../../api/client';
import { countPhrase, list } from '../../kit/format';

export type WindowChoice = 'hour' | 'day' | 'range' | 'all';

export type Preview = Answered<'previewDelete'>;
type PreviewBody = CallArgs<'previewDelete'>['body'];

export const START_AFTER_END = 'The start is after the end.';
export const RANGE_NEEDS_END = 'Choose when the range ends. Leave the start empty to go back to the beginning.';

/** What to count for a choice: the request, or why there is nothing to count yet. Range fields
 * hold local date-times as a date-time field gives them, empty when not set. */
export function previewRequest(choice: WindowChoice, from: string, to: string): { body: PreviewBody } | { notYet: string } {
  if (choice !== 'range') return { body: { window: choice } };
  if (to === '') return { notYet: RANGE_NEEDS_END };
  const end = new Date(to);
  const start = from === '' ? null : new Date(from);
  if (Number.isNaN(end.getTime()) || (start && Number.isNaN(start.getTime()))) return { notYet: RANGE_NEEDS_END };
  if (start && start > end) return { notYet: START_AFTER_END };
  // Without a start the range reaches back to the beginning: the start is left out, not sent empty.
  return { body: { window: 'range', to: end.toISOString(), ...(start ? { from: start.toISOString() } : {}) } };
}

/** "2 sources, 3 facts kept, 1 waiting in To check and 0 stored files". */
export function countsPhrase(counts: Preview['counts']): string {
  const parts = [
    countPhrase(counts.sources, 'source'),
    `${counts.memories} ${counts.memories === 1 ? 'fact' : 'facts'} kept`,
    `${counts.toCheck} waiting in To check`,
    countPhrase(counts.files, 'stored file'),
  ];
  if (counts.chats > 0) parts.push(countPhrase(counts.chats, 'chat message'));
  return list(parts);
}

export function foundSomething(preview: Preview): boolean {
  return preview.items > 0 || preview.counts.chats > 0;
}

export function previewSentence(preview: Preview): string {
  return foundSomething(preview) ? `Saved in this window: ${countsPhrase(preview.counts)}.` : 'Nothing was saved in this window.';
}

/** What the deletion sheet's body says the window holds. */
export function sheetCounts(preview: Preview): string {
  const all = preview.items > 0 ? `: ${countPhrase(preview.items, 'item')} in all.` : '.';
  return `${countsPhrase(preview.counts)}${all}`;
}

/** The sheet's title; `format` writes a time as the person reads it. */
export function sheetTitle(choice: WindowChoice, preview: Preview, format: (iso: string) => string): string {
  switch (choice) {
    case 'all':
      return 'Delete everything Quillon saved?';
    case 'hour':
    case 'day':
      return `Delete what was saved in the last ${choice}?`;
    case 'range':
      return preview.from
        ? `Delete what was saved between ${format(preview.from)} and ${format(preview.to)}?`
        : `Delete what was saved up to ${format(preview.to)}?`;
  }
}

/** The deletion of exactly the window that was counted. The service takes no empty start, so a
 * window that reaches back to the beginning leaves it out. */
export function deleteRequest(preview: Preview, typed: string): CallArgs<'deleteWindow'>['body'] {
  return { window: 'range', to: preview.to, confirm: typed, ...(preview.from ? { from: preview.from } : {}) };
}
