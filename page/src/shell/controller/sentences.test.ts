// The sentences the controller words from what the service answers.
import { describe, expect, test } from 'vitest';
import { ApiError } from '../../api/client';
import type { Connector, UploadState } from '../../api/records';
import { syncSentence } from './connections';
import { saveFailureText } from './failures';
import { wordsSentence } from './recordings';
import { jobPhase, linkLabel, unfinishedSentence } from './uploads';

describe('the sync sentence', () => {
  const before: Connector = {
    id: '00000000-0000-4000-8000-000000000001',
    app: 'slack',
    name: 'Slack',
    status: 'syncing',
    syncedAt: '2025-03-01T09:00:00Z',
    items: '',
    note: '',
    areas: [],
    connectedBy: null,
    counts: { sources: 0, memories: 0, toCheck: 0 },
    lastSync: null,
    paused: false,
  };
  const lastSync = { items: 9, new: 0, unchanged: 9, kept: 0, toCheck: 0, skipped: 0, error: null, at: '2025-03-02T09:00:00Z' };
  test.each([
    { name: 'no time', now: { syncedAt: null }, says: 'Slack couldn’t be updated. Try Update now again.' },
    { name: 'the same time', now: {}, says: 'Slack couldn’t be updated. Try Update now again.' },
    { name: 'nothing new', now: { syncedAt: '2025-03-02T09:00:00Z', lastSync }, says: 'Slack is up to date. Nothing new.' },
    {
      name: 'new items, some to check',
      now: { syncedAt: '2025-03-02T09:00:00Z', lastSync: { ...lastSync, new: 3, toCheck: 1 } },
      says: 'Slack is up to date. 3 new items, 1 fact to check.',
    },
    { name: 'one new item', now: { syncedAt: '2025-03-02T09:00:00Z', lastSync: { ...lastSync, new: 1 } }, says: 'Slack is up to date. 1 new item.' },
    { name: 'items counted by the app', now: { syncedAt: '2025-03-02T09:00:00Z', items: '12 messages' }, says: 'Slack is up to date. 12 messages brought in.' },
    { name: 'nothing to count', now: { syncedAt: '2025-03-02T09:00:00Z' }, says: 'Slack is up to date.' },
  ])('$name', ({ now, says }) => {
    expect(syncSentence({ ...before, status: 'ok', ...now }, before)).toBe(says);
  });
});

test('a failed save says why, with a full stop where the service left none', () => {
  const refused = (message: string) => new ApiError(422, 'saveNote', { error: 'no', message });
  expect(saveFailureText(refused('That area is full'))).toBe('Not saved. That area is full.');
  expect(saveFailureText(refused('Really?'))).toBe('Not saved. Really?');
  expect(saveFailureText(new ApiError(500, 'saveNote', null))).toBe('Not saved. Something went wrong. Try again.');
  expect(saveFailureText(new TypeError('Failed to fetch'))).toBe('Not saved. Can’t reach Quillon. Check your connection, then try again.');
  expect(saveFailureText(new Error('odd'))).toBe('Not saved. Something went wrong. Try again.');
});

test('a voice note’s words are cut to 200 characters', () => {
  expect(wordsSentence('a'.repeat(201))).toBe(`Your voice note is read: “${'a'.repeat(200)}…”`);
  expect(wordsSentence('a'.repeat(200))).toBe(`Your voice note is read: “${'a'.repeat(200)}”`);
});

test('job states read as coming, done or failed', () => {
  expect(
    (['awaiting_upload', 'queued', 'processing', 'waiting_for_hours', 'done', 'failed', 'rejected', 'expired', 'cancelled'] as const).map(jobPhase),
  ).toEqual(['queued', 'queued', 'reading', 'done', 'done', 'failed', 'failed', 'failed', 'failed']);
});

test('a link is named without its scheme and a final slash', () => {
  expect(linkLabel('https://example.com/guide/')).toBe('example.com/guide');
  expect(linkLabel('HTTP://example.com')).toBe('example.com');
});

test('uploads that did not finish are told of once, by name or by count', () => {
  const stopped = (name: string, kind: UploadState['kind']) => ({ name, kind }) as UploadState;
  expect(unfinishedSentence([])).toBeNull();
  expect(unfinishedSentence([stopped('plan.pdf', 'file')])).toBe('plan.pdf didn’t finish uploading. Choose it again in Add to carry on.');
  expect(unfinishedSentence([stopped('standup.m4a', 'recording')])).toBe(
    'standup.m4a didn’t finish uploading. Upload it again from Record to carry on.',
  );
  expect(unfinishedSentence([stopped('a', 'file'), stopped('b', 'file')])).toBe('2 uploads didn’t finish. Choose them again in Add to carry on.');
});
