import { describe, expect, test } from 'vitest';
import type { Connector } from '../../../api/records';
import { type Pickable, PICK_LIMIT, lastUpdate, mayPick, pickedLine } from './sources';

const clock = { now: '2026-12-16T12:00:00Z', timeZone: 'UTC' };
const drive: Connector = {
  id: '00000000-0000-4000-8000-000000000001',
  app: 'drive',
  name: 'Google Drive',
  status: 'ok',
  syncedAt: '2026-12-16T11:00:00Z',
  items: '',
  note: 'Sign in to Google again.',
  areas: [],
  connectedBy: null,
  counts: { sources: 3, memories: 5, toCheck: 1 },
  lastSync: { items: 12, new: 2, unchanged: 10, kept: 2, toCheck: 0, skipped: 1, failed: 2, error: null, at: '2026-12-16T11:00:00Z' },
  paused: false,
};

describe('the sources of the "Your apps" tab', () => {
  test.each([
    ['an app that updated', {}, '1 hour ago', '12 items read, 2 new, 3 couldn’t be read'],
    ['nothing new', { lastSync: { ...drive.lastSync!, new: 0, skipped: 0, failed: 0 } }, '1 hour ago', '12 items read, nothing new'],
    ['an update that failed', { lastSync: { ...drive.lastSync!, error: 'Google said no' } }, '1 hour ago', 'Didn’t finish: Google said no'],
    ['a signed-out app', { status: 'bad' as const }, 'Sign in again', 'Sign in to Google again.'],
    ['a paused app', { paused: true }, 'Paused', null],
    ['an app updating', { status: 'syncing' as const }, 'Updating…', null],
    ['an app never updated', { syncedAt: null, lastSync: null }, 'Not updated yet', null],
  ])('%s', (_, change, state, line) => {
    expect(lastUpdate({ ...drive, ...change }, clock)).toEqual({ state, line });
  });

  const item = (id: number, side: Pickable['side'] = 'shared', canMove = true): Pickable => ({ id: String(id), canMove, side });

  test('picks stay on the first pick’s side, take only movable items, and stop at 100', () => {
    expect(mayPick(item(1, 'mine'), [])).toBe(true);
    expect(mayPick(item(2, 'shared'), [item(1, 'mine')])).toBe(false);
    expect(mayPick(item(3, 'shared', false), [])).toBe(false);
    expect(mayPick(item(4, null), [])).toBe(false);
    const hundred = Array.from({ length: PICK_LIMIT }, (_, n) => item(n + 10));
    expect(mayPick(item(500), hundred)).toBe(false);
    expect(mayPick(item(10), hundred)).toBe(true);
  });

  test('the picks bar says the limit and which side moves apart', () => {
    expect(pickedLine([item(1)], [item(1)])).toBe('1 item picked');
    expect(pickedLine([item(1, 'mine')], [item(1, 'mine'), item(2, 'shared')])).toBe('1 item picked · Items in team spaces move separately');
    const hundred = Array.from({ length: PICK_LIMIT }, (_, n) => item(n));
    expect(pickedLine(hundred, [...hundred, item(200, 'mine')])).toBe('100 items picked · Pick up to 100 at a time · Items in your Private area move separately');
  });
});
