// What the signed-in main window loads for one cortel before it shows anything: eight answers,
// asked together, for the cortel the window opens on. Light on purpose: the app root asks for it
// as soon as the session gate lets the person in, while the signed-in window's code still loads.
import type { Answered, ApiClient } from '../api/client';
import type { Session } from '../api/records';
import { type CheckItem, type Conflict, type RemovedFile, type ShellGroup, shellGroup } from './to-check';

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

/** The id of the cortel last switched to, added or left for: where the next start opens. */
export const CORTEL_KEY = 'qv-cortel';

/** The cortel the window should open: the address's `cortel`, else the one chosen last. */
export function wantedCortel(search: string = window.location.search): string | null {
  const asked = new URLSearchParams(search).get('cortel');
  if (asked) return asked;
  try {
    return localStorage.getItem(CORTEL_KEY);
  } catch {
    return null;
  }
}

/** The cortel of the session that `wanted` names by id, or else by kind ("personal", "company"). */
export function cortelNamed(session: Session, wanted: string | null): Session['cortel'] | undefined {
  if (!wanted) return undefined;
  return session.cortels.find((cortel) => cortel.id === wanted) ?? session.cortels.find((cortel) => cortel.kind === wanted);
}

/** Switches to the wanted cortel when it is not the current one, then loads the data. A session
 * answer just read (the session gate's) is used as it is rather than asked for again. */
export async function openCortel(client: ApiClient, wanted: string | null, known?: Answered<'getSession'>): Promise<CortelData> {
  const session = known ?? (await client.call('getSession'));
  const target = cortelNamed(session, wanted);
  if (target && target.id !== session.cortel.id) return loadCortel(client, await client.call('switchCortel', { body: { cortelId: target.id } }));
  return loadCortel(client, session);
}
