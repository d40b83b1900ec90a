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
}

/** A review group as the window keeps it: the server's group and what the user decided so far. */
export interface ShellGroup extends Omit<ReviewGroup, 'items'> {
  /** The server's id of the group. */
  serverId: string;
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

export function shellGroup(group: ReviewGroup): ShellGroup {
  const items = group.items.map((memory) => ({ id: memory.id, text: memory.text, project: memory.project?.id ?? null }));
  return { ...group, serverId: group.id, items, left: items, removed: [], open: false };
}

/** Loads a cortel's data; it fails as soon as any one of its answers fails. */
export async function loadCortel(client: ApiClient): Promise<CortelData> {
  const [session, today, review, areas, projects, memories, connectors, connections] = await Promise.all([
    client.call('getSession'),
    client.call('getToday'),
    client.call('listReview'),
    client.call('listAreas'),
    client.call('listProjects'),
    client.call('listMemories'),
    client.call('listConnectors'),
    client.call('listConnections'),
  ]);
  return {
    session,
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
