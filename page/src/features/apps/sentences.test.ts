// The sentences the apps' actions word from what the service answers.
import { describe, expect, test } from 'vitest';
import type { Connector } from '../../api/records';
import { syncSentence } from './connections';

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
