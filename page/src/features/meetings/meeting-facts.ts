// What the meeting views work out from a meeting note and the recorder: the status shown, the
// source line, speakers, the transcript search, the line at a moment, and the list's groups.
import type { Meeting } from '../../api/records';
import { type Clock, dayDifference, number, weekday } from '../../kit/format';
import type { RecState } from '../../domain/recording/slice';

export const SOURCE_LABELS: Record<Meeting['surface'], string> = {
  desktop: 'Laptop mic and call audio · no bot joined',
  web_tab: 'Browser tab audio · no bot joined',
  upload: 'An uploaded recording',
  phone: 'iPhone microphone',
};

export type DisplayStatus = 'done' | 'recording' | 'working' | 'waiting_for_hours' | 'failed';

/** What a meeting's page shows it as, from its note and this window's recorder. */
export function displayStatus(note: Pick<Meeting, 'recordingId' | 'status'>, rec: Pick<RecState, 'phase' | 'recordingId'>): DisplayStatus {
  const mine = rec.recordingId === note.recordingId;
  if (note.status === 'done') return 'done';
  if (mine && rec.phase === 'on') return 'recording';
  if ((mine && rec.phase === 'processing') || note.status === 'uploading' || note.status === 'transcribing') return 'working';
  if (note.status === 'recording') return 'recording';
  return note.status;
}

/** "Speaker 2" stays whole; a name shows by its first word. */
export function speakerName(speaker: string): string {
  if (/^Speaker \S+$/.test(speaker)) return speaker;
  return speaker.trim().split(/\s+/)[0] ?? speaker;
}

/** The search text as it is matched: trimmed and in one Unicode form. */
export function searchText(raw: string): string {
  return raw.trim().normalize('NFC');
}

/** The lines' texts in lower case, worked out once per transcript: a keystroke in the search
 * then only compares, and makes no new strings for the collector to clear. */
export function lowerTexts(lines: readonly { text: string }[]): string[] {
  return lines.map((line) => line.text.toLowerCase());
}

/** The indexes of the lines holding the search text (plain text, any case), given the lines'
 * texts in lower case. */
export function foundLines(lower: readonly string[], search: string): number[] {
  const found: number[] = [];
  if (search === '') return found;
  const wanted = search.toLowerCase();
  lower.forEach((text, index) => {
    if (text.includes(wanted)) found.push(index);
  });
  return found;
}

/** A line's text cut into pieces, each marked when it is the search text (plain text, any case). */
export function marked(text: string, search: string, lower = text.toLowerCase()): { text: string; hit: boolean }[] {
  if (search === '') return [{ text, hit: false }];
  const wanted = search.toLowerCase();
  // Lower-casing may change a text's length; then the places no longer line up and nothing is marked.
  if (lower.length !== text.length) return [{ text, hit: lower.includes(wanted) }];
  const pieces: { text: string; hit: boolean }[] = [];
  let from = 0;
  for (let at = lower.indexOf(wanted); at >= 0; at = lower.indexOf(wanted, at + wanted.length)) {
    if (at > from) pieces.push({ text: text.slice(from, at), hit: false });
    pieces.push({ text: text.slice(at, at + wanted.length), hit: true });
    from = at + wanted.length;
  }
  if (from < text.length) pieces.push({ text: text.slice(from), hit: false });
  return pieces;
}

/** "3 of 120 lines", or "No matches". */
export function matchCount(found: number, lines: number): string {
  if (found === 0) return 'No matches';
  return `${found} of ${number(lines)} ${lines === 1 ? 'line' : 'lines'}`;
}

/** The index of the line a moment falls in: the line covering it, else the last one begun before it. */
export function lineAt(lines: readonly { startMs: number; endMs: number }[], ms: number): number {
  const covering = lines.findIndex((line) => line.startMs <= ms && ms < line.endMs);
  if (covering >= 0) return covering;
  let last = -1;
  lines.forEach((line, index) => {
    if (line.startMs <= ms) last = index;
  });
  return last;
}

export type Group = 'Today' | 'This week' | 'Earlier';

/** Which heading a meeting goes under: the same calendar day, since Monday, or before. */
export function groupOf(at: string, clock: Clock): Group {
  const days = dayDifference(at, clock);
  if (days <= 0) return 'Today';
  if (days <= weekday(clock.now, clock)) return 'This week';
  return 'Earlier';
}

/** Items under their headings, in the order given, empty headings left out. */
export function grouped<T extends { at: string }>(items: readonly T[], clock: Clock): { group: Group; items: T[] }[] {
  const order: Group[] = ['Today', 'This week', 'Earlier'];
  return order
    .map((group) => ({ group, items: items.filter((item) => groupOf(item.at, clock) === group) }))
    .filter((entry) => entry.items.length > 0);
}

/** Seconds since the meeting last sent audio (since it started, when it never did). */
export function silentForS(note: Pick<Meeting, 'startedAt' | 'lastPieceAt' | 'lastPieceAgoS'>, now: number): number {
  if (note.lastPieceAgoS !== null) return note.lastPieceAgoS;
  const since = Date.parse(note.lastPieceAt ?? note.startedAt);
  return Math.max(0, Math.floor((now - since) / 1000));
}

/** Audio older than this means a recording elsewhere has stopped sending. */
export const STALE_S = 300;

/** The meetings list's line about recordings on this computer that haven't reached the service. */
export function unsentLine(count: number): string {
  return count === 1
    ? '1 recording on this computer hasn’t reached Quillon yet. It sends on its own.'
    : `${number(count)} recordings on this computer haven’t reached Quillon yet. They send on their own.`;
}
