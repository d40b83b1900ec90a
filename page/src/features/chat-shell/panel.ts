// The panel beside the chat: its items (compared by value), the tab operations, each item's link
// and stand-in title, and the layout maths that share the window between chat and panel.
import type { IconName } from '../../kit/icons';

export type PanelItem =
  | { kind: 'cortel'; view: string | null; focus: string | null }
  | { kind: 'doc'; id: string }
  | { kind: 'note'; id: string }
  | { kind: 'project'; id: string; full?: boolean }
  | { kind: 'meeting'; id: string; t: string | null }
  | { kind: 'meetings' }
  | { kind: 'check' }
  | { kind: 'apps' }
  | { kind: 'source'; app: string };

export interface PanelState {
  open: boolean;
  full: boolean;
  items: PanelItem[];
  active: number;
  /** The panel's share of the space beside the sidebar. */
  split: number;
}

export const closedPanel: PanelState = { open: false, full: false, items: [], active: 0, split: 0.58 };

export const MIN_CHAT_PX = 384;
export const MIN_PANEL_PX = 320;
export const MIN_SHARE = 0.3;
export const MAX_SHARE = 0.75;

/** One text per item that two equal items share, whatever order their fields were written in. */
export function itemKey(item: PanelItem): string {
  switch (item.kind) {
    case 'cortel':
      return `cortel:${item.view ?? ''}:${item.focus ?? ''}`;
    case 'doc':
    case 'note':
      return `${item.kind}:${item.id}`;
    case 'project':
      return `project:${item.id}:${item.full ? 'full' : ''}`;
    case 'meeting':
      return `meeting:${item.id}:${item.t ?? ''}`;
    case 'source':
      return `source:${item.app}`;
    default:
      return item.kind;
  }
}

export function sameItem(a: PanelItem, b: PanelItem): boolean {
  return itemKey(a) === itemKey(b);
}

/** Shows an item: the equal one already there becomes active, else it is added at the end. */
export function openArtifact(panel: PanelState, item: PanelItem): PanelState {
  const at = panel.items.findIndex((other) => sameItem(other, item));
  if (at >= 0) return { ...panel, open: true, active: at };
  return { ...panel, open: true, items: [...panel.items, item], active: panel.items.length };
}

/** Drops one item; the active page stays the same one when it was after the dropped one. */
export function closeArtifact(panel: PanelState, index: number): PanelState {
  if (index < 0 || index >= panel.items.length) return panel;
  const items = panel.items.filter((_, at) => at !== index);
  const active = panel.active > index ? panel.active - 1 : Math.min(panel.active, Math.max(items.length - 1, 0));
  const open = panel.open && items.length > 0;
  return { ...panel, items, active, open, full: panel.full && items.length > 0 };
}

/** Drops the items of projects the cortel no longer has. */
export function keepProjects(panel: PanelState, known: ReadonlySet<string>): PanelState {
  let next = panel;
  for (let at = panel.items.length - 1; at >= 0; at -= 1) {
    const item = panel.items[at]!;
    if (item.kind === 'project' && !known.has(item.id)) next = closeArtifact(next, at);
  }
  return next;
}

/** The item's address inside the page, or null for items that have none of their own. */
export function itemLink(item: PanelItem): string | null {
  const withQuery = (path: string, query: Record<string, string | null>) => {
    const set = Object.entries(query).filter((entry): entry is [string, string] => entry[1] !== null);
    return set.length === 0 ? path : `${path}?${new URLSearchParams(set).toString()}`;
  };
  switch (item.kind) {
    case 'cortel':
      return withQuery('#/map', { view: item.view, focus: item.focus });
    case 'doc':
      return `#/doc/${item.id}`;
    case 'note':
      return `#/note/${item.id}`;
    case 'project':
      return item.full ? null : `#/project/${item.id}`;
    case 'meeting':
      return withQuery(`#/meeting/${item.id}`, { t: item.t });
    case 'meetings':
      return '#/meetings';
    case 'check':
      return '#/check';
    default:
      return null;
  }
}

/** The name of the item's kind, shown until its own title is there. */
export const kindNames: Record<PanelItem['kind'], string> = {
  cortel: 'Cortel',
  doc: 'Document',
  note: 'Saved item',
  project: 'Project',
  meeting: 'Meeting',
  meetings: 'Meetings',
  check: 'To check',
  apps: 'Your apps',
  source: 'From an app',
};

export const kindIcons: Record<Exclude<PanelItem['kind'], 'source'>, IconName> = {
  cortel: 'map',
  doc: 'doc',
  note: 'doc',
  project: 'project',
  meeting: 'rec',
  meetings: 'calendar',
  check: 'checks',
  apps: 'apps',
};

/** Panes of these kinds are heavy or live: they are built only while active. */
export function builtOnlyWhileActive(item: PanelItem): boolean {
  return item.kind === 'cortel' || item.kind === 'meeting' || item.kind === 'meetings';
}

export const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** The largest share the panel may take of `width`, the space beside the sidebar (0 while it is
 * not measured yet). */
export function largestShare(width: number): number {
  if (width <= 0) return MAX_SHARE;
  return clamp(1 - MIN_CHAT_PX / width, MIN_SHARE, MAX_SHARE);
}

/** Whether the panel is drawn over the chat: set to full, or too little room for both. */
export function covers(width: number, full: boolean): boolean {
  return full || (width > 0 && width < MIN_CHAT_PX + MIN_PANEL_PX);
}

/** The share in use: the stored one, but never more than the room allows. */
export function shareInUse(split: number, width: number): number {
  return Math.min(split, largestShare(width));
}

/** The columns of the frame after the sidebar, as a grid template. */
export function frameColumns(panel: Pick<PanelState, 'open' | 'full' | 'split'>, width: number): string {
  if (!panel.open) return `minmax(min(${MIN_CHAT_PX}px, 100%), 1fr)`;
  if (covers(width, panel.full)) return `0 1fr`;
  const share = shareInUse(panel.split, width);
  return `minmax(${MIN_CHAT_PX}px, ${((1 - share) * 100).toFixed(3)}%) minmax(${MIN_PANEL_PX}px, 1fr)`;
}

/** The share a drag of the divider sets: from the pointer to the panel's right edge. */
export function draggedShare(rightEdge: number, pointer: number, width: number): number {
  if (width <= 0) return MIN_SHARE;
  return clamp((rightEdge - pointer) / width, MIN_SHARE, largestShare(width));
}

export const SIDEBAR_MIN = 232;
export const SIDEBAR_MAX = 420;
export const SIDEBAR_START = 280;
export const RAIL_PX = 52;
/** A window this wide or narrower shows only the rail. */
export const RAIL_ONLY_PX = 759;

export function railOnly(windowWidth: number): boolean {
  return windowWidth <= RAIL_ONLY_PX;
}
