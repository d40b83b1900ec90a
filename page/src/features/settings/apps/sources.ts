// What the "Your apps" tab says about each source: its rows, how it last went, and which of its
// items may be picked to move together.
import { appOf, ownSourceKinds } from '../../../api/catalogue';
import type { Answered } from '../../../api/client';
import type { Connector } from '../../../api/records';
import { countPhrase, relativeTime, type Clock } from '../../../kit/format';

export const FAILED = 'That did not work. Try again.';
export const PICK_LIMIT = 100;

export type BuiltInKey = 'file' | 'web' | 'export' | 'import' | 'rec';
export type BuiltIn = Answered<'listSources'>['sources'][number];
export type SourceItem = Answered<'listSourceItems'>['items'][number];

export const EMPTY_LINES: Record<Exclude<BuiltInKey, 'rec'>, string> = {
  file: 'Files you add show here, with what Quillon kept from each.',
  web: 'Links you add show here, with what Quillon kept from each page.',
  export: 'Upload a ChatGPT or Claude export and each chat shows here.',
  import: 'Bring in a bookmarks file or an Obsidian or Notion export, and each bookmark and note shows here.',
};

export const isBuiltIn = (key: string): key is BuiltInKey => key in ownSourceKinds;

/** What a source reads: the catalogue's words for an app, else the connector's note. */
export function readsOf(key: string, connector?: Connector): string {
  if (isBuiltIn(key)) return ownSourceKinds[key].reads;
  return appOf(key).reads ?? connector?.note ?? '';
}

export const nameOf = (key: string) => (isBuiltIn(key) ? ownSourceKinds[key].name : appOf(key).name);

/** Where a row leads: the source's page, or the meetings for recordings. */
export const sourceHref = (key: string) => (key === 'rec' ? '#/meetings' : `#/settings/apps/${key}`);

/** The connector is in trouble: signed out, or its last update failed. */
export const isBad = (connector: Connector) => connector.status === 'bad' || Boolean(connector.lastSync?.error);

/** "Last update" of a connector: its state, and the line under it. */
export function lastUpdate(connector: Connector, clock: Clock): { state: string; line: string | null } {
  if (connector.paused) return { state: 'Paused', line: null };
  if (connector.status === 'syncing') return { state: 'Updating…', line: null };
  const state =
    connector.status === 'bad'
      ? 'Sign in again'
      : connector.syncedAt
        ? relativeTime(connector.syncedAt, clock)
        : 'Not updated yet';
  return { state, line: summary(connector) };
}

function summary(connector: Connector): string | null {
  if (connector.status === 'bad') return connector.note || null;
  const last = connector.lastSync;
  if (!last) return null;
  if (last.error) return `Didn’t finish: ${last.error}`;
  const unread = last.skipped + (last.failed ?? 0);
  return `${countPhrase(last.items, 'item')} read, ${last.new > 0 ? `${last.new} new` : 'nothing new'}${unread > 0 ? `, ${unread} couldn’t be read` : ''}`;
}

/** "12 items, 30 facts kept, 2 waiting in To check". */
export function countsLine(counts: { sources: number; memories: number; toCheck: number }): string {
  return [countPhrase(counts.sources, 'item'), countPhrase(counts.memories, 'fact') + ' kept', `${counts.toCheck} waiting in To check`].join(', ');
}

/** Which side of the cortel an item sits on: the person's private areas, or the shared ones. */
export type Side = 'mine' | 'shared';

export interface Pickable {
  id: string;
  canMove: boolean;
  side: Side | null;
}

/** Whether an item may join the picks: it can move, there is room, and it sits on the first pick's side. */
export function mayPick(item: Pickable, picked: readonly Pickable[]): boolean {
  if (picked.some((one) => one.id === item.id)) return true;
  if (!item.canMove || item.side === null || picked.length >= PICK_LIMIT) return false;
  const first = picked[0];
  return !first || first.side === item.side;
}

/** The bar over picked items: how many, the limit when reached, and the side that moves apart. */
export function pickedLine(picked: readonly Pickable[], others: readonly Pickable[]): string {
  const first = picked[0];
  let line = `${countPhrase(picked.length, 'item')} picked`;
  if (picked.length >= PICK_LIMIT) line += ` · Pick up to ${PICK_LIMIT} at a time`;
  if (first && others.some((item) => item.canMove && item.side !== null && item.side !== first.side)) {
    line += ` · Items in ${first.side === 'mine' ? 'team spaces' : 'your Private area'} move separately`;
  }
  return line;
}
