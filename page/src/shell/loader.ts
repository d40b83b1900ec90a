// What the signed-in main window loads for one cortel before it shows anything: eight answers,
// asked together.
import type { Answered, ApiClient } from '../api/client';
import { type CheckItem, type Conflict, type RemovedFile, type ShellGroup, shellGroup } from '../domain/to-check/groups';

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
