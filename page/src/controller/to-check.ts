// What To check holds, in the form the window keeps it: the items, conflicts and removed files
// the service lists, and its review groups with what the user decided so far.
import type { Answered, ApiClient } from '../api/client';
import type { ReviewGroup } from '../api/records';

type Review = Answered<'listReview'>;

export type CheckItem = Review['items'][number];
export type Conflict = Review['conflicts'][number];
export type RemovedFile = NonNullable<Review['removedFiles']>[number];

/** One item of a review group as the window keeps it. */
export interface GroupItem {
  id: string;
  text: string;
  /** The item's project id, or null. */
  project: string | null;
  /** Whether the service keeps the item under `id`; an action item read off a meeting's note is
   * only on the page, and no route can keep or remove it. */
  onServer: boolean;
}

/** A review group as the window keeps it: the server's group and what the user decided so far. */
export interface ShellGroup extends Omit<ReviewGroup, 'items'> {
  /** The service's id of the group, or null for a group put together on the page (a meeting's
   * note or an upload that came without one), whose items are answered one by one. */
  serverId: string | null;
  items: GroupItem[];
  /** The items not decided yet. */
  left: GroupItem[];
  /** The ids decided against. */
  removed: string[];
  open: boolean;
}

/** A group the service listed, as the window keeps it. */
export function shellGroup(group: ReviewGroup): ShellGroup {
  return pageGroup(group, group.id);
}

/** A group put together on the page, under the service's id of it when the service named one. */
export function pageGroup(group: ReviewGroup, serverId: string | null): ShellGroup {
  const items = group.items.map((memory) => ({ id: memory.id, text: memory.text, project: memory.project?.id ?? null, onServer: true }));
  return { ...group, serverId, items, left: items, removed: [], open: false };
}

/** Whatever holds the groups To check shows (the window's store of loaded data). */
interface GroupsHolder {
  set(change: (state: { groups: ShellGroup[] }) => { groups: ShellGroup[] }): void;
}

/** Reads To check again and puts the groups not shown yet in front of those shown, which keep
 * what the user decided in them: what an import or an app's sync brought in. A group answered
 * in this window (`answering`) stays out, as the service may list it until it has the answer. */
export async function readNewGroups(client: ApiClient, holder: GroupsHolder, answering: ReadonlySet<string>): Promise<void> {
  const review = await client.call('listReview');
  holder.set((state) => {
    const shown = new Set(state.groups.map((group) => group.serverId));
    const fresh = review.groups.filter((group) => !shown.has(group.id) && !answering.has(group.id));
    return { groups: [...fresh.map(shellGroup), ...state.groups] };
  });
}

/** The number To check shows: items, removed files and every undecided item of a group. */
export function toCheckCount(lists: { checks: CheckItem[]; removedFiles: RemovedFile[]; groups: ShellGroup[] }): number {
  return lists.checks.length + lists.removedFiles.length + lists.groups.reduce((sum, group) => sum + group.left.length, 0);
}
