// What To check lists, in what order, and how many: shared by the To check page, home's lead
// rows, the pane beside the map and the map's side panel.
import type { CheckItem, RemovedFile, ShellGroup } from '../../controller/to-check';

/** Narrows To check to a project, else to an area. */
export interface CheckFilter {
  /** The area's slug. */
  area: string | null;
  /** The project's id; a filter with one ignores the area. */
  project: string | null;
  /** How the filter is named: "Showing {label}". */
  label: string;
}

export type CheckRow =
  | { k: 'card'; id: string; item: CheckItem }
  | { k: 'file'; id: string; file: RemovedFile }
  | { k: 'group'; id: string; group: ShellGroup };

export interface CheckLists {
  checks: CheckItem[];
  removedFiles: RemovedFile[];
  groups: ShellGroup[];
}

/** Whether something in `area` (a slug) and `project` (an id or null) is under the filter. */
export function matches(filter: CheckFilter | null, area: string, project: string | null): boolean {
  if (!filter) return true;
  if (filter.project !== null) return project === filter.project;
  return area === filter.area;
}

/** A group is under the filter by its area, or when any item still left in it is. */
export function groupMatches(filter: CheckFilter | null, group: ShellGroup): boolean {
  return matches(filter, group.area.slug, null) || group.left.some((item) => matches(filter, group.area.slug, item.project));
}

/** Cards in list order, then removed files, then groups: each only when it is under the filter. */
export function checkRows(lists: CheckLists, filter: CheckFilter | null): CheckRow[] {
  return [
    ...lists.checks
      .filter((item) => matches(filter, item.memory.area.slug, item.memory.project?.id ?? null))
      .map((item) => ({ k: 'card' as const, id: item.id, item })),
    ...lists.removedFiles
      .filter((file) => matches(filter, file.area.slug, null))
      .map((file) => ({ k: 'file' as const, id: file.id, file })),
    ...lists.groups.filter((group) => groupMatches(filter, group)).map((group) => ({ k: 'group' as const, id: group.id, group })),
  ];
}

/** What a row adds to the count: a group its undecided items, anything else one. */
export function rowWeight(row: CheckRow): number {
  return row.k === 'group' ? row.group.left.length : 1;
}

export function rowsTotal(rows: readonly CheckRow[]): number {
  return rows.reduce((sum, row) => sum + rowWeight(row), 0);
}

/** The compact order of the map's side panel: groups, then cards, then removed files. */
export function compactRows(lists: CheckLists): CheckRow[] {
  const rows = checkRows(lists, null);
  const order = { group: 0, card: 1, file: 2 } as const;
  return rows.map((row, at) => ({ row, at })).sort((a, b) => order[a.row.k] - order[b.row.k] || a.at - b.at).map(({ row }) => row);
}

const COUNTED_TITLE = /^(\d+) (note|thing)s? from /;

/** A group's title with the number of items still left, for titles that count what they hold
 * ("12 things from notes.zip"); a recording's group keeps its own title. */
export function groupTitle(group: Pick<ShellGroup, 'title' | 'recordingId' | 'left'>): string {
  if (group.recordingId !== null) return group.title;
  const counted = COUNTED_TITLE.exec(group.title);
  if (!counted) return group.title;
  const left = group.left.length;
  return `${left} ${counted[2]}${left === 1 ? '' : 's'} from ${group.title.slice(counted[0].length)}`;
}

/** The To check address of a filter. */
export function checkAddress(filter: CheckFilter | null): string {
  if (filter?.project) return `#/check?project=${encodeURIComponent(filter.project)}`;
  if (filter?.area) return `#/check?area=${encodeURIComponent(filter.area)}`;
  return '#/check';
}

/** The warning over a removed file's "Remove", by how many saved versions go with it. */
export function removedFileWarning(versions: number): string {
  if (versions <= 1) return 'Remove deletes it from Quillon, with what was saved only from it. This can’t be undone.';
  const which = versions === 2 ? 'both' : `all ${versions}`;
  return `Remove deletes ${which} saved versions from Quillon, with what was saved only from them. This can’t be undone.`;
}
