import { describe, expect, test } from 'vitest';
import { idleRec } from '../../domain/recording/slice';
import { liveStatus } from './LiveMeeting';
import { freshView } from '../../domain/recording/live-client';
import {
  STALE_S, displayStatus, foundLines, groupOf, lineAt, lowerTexts, marked, matchCount, searchText, silentForS, speakerName,
  unsentLine,
} from './meeting-facts';
import { unsentCount } from '../../bridge/capture';

const ID = '11111111-1111-4111-8111-111111111111';

test.each([
  { status: 'done' as const, rec: { phase: 'on' as const, recordingId: ID }, shown: 'done' },
  { status: 'recording' as const, rec: { phase: 'on' as const, recordingId: ID }, shown: 'recording' },
  { status: 'recording' as const, rec: { phase: 'processing' as const, recordingId: ID }, shown: 'working' },
  { status: 'transcribing' as const, rec: idleRec, shown: 'working' },
  { status: 'uploading' as const, rec: idleRec, shown: 'working' },
  { status: 'recording' as const, rec: idleRec, shown: 'recording' },
  { status: 'waiting_for_hours' as const, rec: idleRec, shown: 'waiting_for_hours' },
  { status: 'failed' as const, rec: idleRec, shown: 'failed' },
])('a note $status with the recorder $rec.phase shows as $shown', ({ status, rec, shown }) => {
  expect(displayStatus({ recordingId: ID, status }, rec)).toBe(shown);
});

test.each([
  ['Speaker 2', 'Speaker 2'], ['Maya Lindqvist', 'Maya'], ['Speaker one two', 'Speaker'],
])('%s shows as %s', (speaker, shown) => {
  expect(speakerName(speaker)).toBe(shown);
});

describe('the transcript search', () => {
  const lines = ['We ship on Friday.', 'We ship on Friday', 'Friday?', 'a.b and axb'];
  const found = (texts: string[], search: string) => foundLines(lowerTexts(texts.map((text) => ({ text }))), search).map((at) => texts[at]);
  test('a full stop is the full stop itself, never a pattern', () => {
    const search = searchText('  friday. ');
    expect(found(lines, search)).toEqual(['We ship on Friday.']);
    expect(found(lines, 'a.b')).toEqual(['a.b and axb']);
    expect(found(lines, '')).toEqual([]);
    expect(marked('a.b and axb', 'a.b')).toEqual([{ text: 'a.b', hit: true }, { text: ' and axb', hit: false }]);
  });

  test('every match is marked, in any case', () => {
    expect(marked('Go, go, GO', 'go')).toEqual([
      { text: 'Go', hit: true }, { text: ', ', hit: false }, { text: 'go', hit: true }, { text: ', ', hit: false }, { text: 'GO', hit: true },
    ]);
  });

  test('the text is matched in one Unicode form', () => {
    expect(found(['Café'.normalize('NFC')], searchText('Cafe\u0301'))).toHaveLength(1);
  });

  test.each([
    [0, 120, 'No matches'], [1, 1, '1 of 1 line'], [3, 1200, '3 of 1,200 lines'],
  ])('%d found of %d lines reads %s', (found, total, text) => {
    expect(matchCount(found, total)).toBe(text);
  });
});

test.each([
  { at: '12:30', index: 1 }, { at: '00:00', index: 0 }, { at: '20:00', index: 2 }, { at: '11:00', index: 0 },
])('the line at $at is line $index', ({ at, index }) => {
  const [m, s] = at.split(':').map(Number);
  const lines = [
    { startMs: 0, endMs: 600_000 },
    { startMs: 720_000, endMs: 780_000 },
    { startMs: 900_000, endMs: 960_000 },
  ];
  expect(lineAt(lines, (m! * 60 + s!) * 1000)).toBe(index);
});

describe('grouping around Monday in Europe/Berlin', () => {
  // Wednesday 16 December 2026, 10:00 in Berlin.
  const clock = { now: '2026-12-16T09:00:00Z', timeZone: 'Europe/Berlin' };
  test.each([
    ['2026-12-16T00:30:00+01:00', 'Today'],
    ['2026-12-15T23:30:00+01:00', 'This week'],
    ['2026-12-14T00:10:00+01:00', 'This week'],
    ['2026-12-13T23:50:00+01:00', 'Earlier'],
    ['2026-12-13T23:30:00Z', 'This week'],
  ])('%s is under %s', (at, group) => {
    expect(groupOf(at, clock)).toBe(group);
  });

  test('on a Monday, only today is this week', () => {
    const monday = { now: '2026-12-14T09:00:00Z', timeZone: 'Europe/Berlin' };
    expect(groupOf('2026-12-14T00:10:00+01:00', monday)).toBe('Today');
    expect(groupOf('2026-12-13T12:00:00+01:00', monday)).toBe('Earlier');
  });
});

test.each([
  { ago: 300, stale: false }, { ago: 301, stale: true },
])('a meeting elsewhere whose last audio came $ago s ago is stale: $stale', ({ ago, stale }) => {
  const now = Date.parse('2026-12-16T10:00:00Z');
  const note = { startedAt: '2026-12-16T09:00:00Z', lastPieceAt: new Date(now - ago * 1000).toISOString(), lastPieceAgoS: null };
  expect(silentForS(note, now) > STALE_S).toBe(stale);
  expect(silentForS({ ...note, lastPieceAgoS: ago }, 0) > STALE_S).toBe(stale);
});

test('the live status lines: stopped, ended over retrying, the error, what is missing, the limit; no repeats', () => {
  const view = { ...freshView(false), retrying: true, error: 'Live text is already on.', ended: 'Live text is already on.', truncated: true };
  expect(liveStatus({ recordingId: ID, stopped: true, view })).toEqual([
    'Full transcript being prepared',
    'Live text is already on.',
    'The live text reached its length limit and stopped growing here.',
  ]);
  expect(liveStatus({ recordingId: ID, stopped: false, view: { ...freshView(false), retrying: true } })).toEqual([
    'Live text paused, retrying',
    'Some of what was said is missing from this live text.',
  ]);
});

describe('the recordings on this computer that haven’t reached Quillon', () => {
  const capture = (recordingId: string | null, stopping: boolean, cortelId = 'k-1') => ({
    id: `meeting-1-${recordingId ?? 'none'}`, kind: 'meeting' as const, stopping, stopRequested: false,
    clock: recordingId === null ? null : { recordingId, kind: 'meeting' as const, cortelId, startedAtMs: 1, pausedMs: 0, pausedSinceMs: null },
  });
  test.each([
    { name: 'the one recording now is not counted', held: 1, captures: [capture(ID, false)], shown: ID, count: 0 },
    { name: 'nor one whose start the service has not answered yet', held: 1, captures: [capture(null, false)], shown: null, count: 0 },
    { name: 'nor the one the pinned row shows being finished', held: 1, captures: [capture(ID, true)], shown: ID, count: 0 },
    { name: 'one stopped and not handed over is', held: 2, captures: [capture(ID, false), capture('other', true)], shown: ID, count: 1 },
    { name: 'one of another window is', held: 1, captures: [], shown: null, count: 1 },
  ])('$name', ({ held, captures, shown, count }) => {
    expect(unsentCount(held, captures, 'k-1', shown)).toBe(count);
  });

  test.each([
    { count: 1, line: '1 recording on this computer hasn’t reached Quillon yet. It sends on its own.' },
    { count: 2, line: '2 recordings on this computer haven’t reached Quillon yet. They send on their own.' },
  ])('$count reads “$line”', ({ count, line }) => expect(unsentLine(count)).toBe(line));
});
