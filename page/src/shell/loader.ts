// What the signed-in main window loads for one cortel before it shows anything: eight answers,
// asked together, and the To check groups in the form the window keeps them.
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

export interface CortelData {
  session: Answered<'getSession'>;
  today: Answered<'getToday'>;
  checks: CheckItem[];
  groups: ShellGroup[];
  conflicts: Conflict[];
  removedFiles: RemovedFile[];
  areas: Answered<'listAreas'>['areas'];
  projects: Answered<'listProjects'>['projects'];
  memories: Answered<'listMemories'>['memories'];
  connectors: Answered<'listConnectors'>['connectors'];
  connections: Answered<'listConnections'>['connections'];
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

/** Loads a cortel's data; it fails as soon as any one of its answers fails. A session just read
 * (by the caller that chose the cortel) is used as it is rather than asked for again. */
export async function loadCortel(client: ApiClient, session?: Answered<'getSession'>): Promise<CortelData> {
  const [current, today, review, areas, projects, memories, connectors, connections] = await Promise.all([
    session ?? client.call('getSession'),
    client.call('getToday'),
    client.call('listReview'),
    client.call('listAreas'),
    client.call('listProjects'),
    client.call('listMemories'),
    client.call('listConnectors'),
    client.call('listConnections'),
  ]);
  return {
    session: current,
    today,
    checks: review.items,
    groups: review.groups.map(shellGroup),
    conflicts: review.conflicts,
    removedFiles: review.removedFiles ?? [],
    areas: areas.areas,
    projects: projects.projects,
    memories: memories.memories,
    connectors: connectors.connectors,
    connections: connections.connections,
  };
}
