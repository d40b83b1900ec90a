// What the quick bar's controller starts from: the session it checked, the projects the ask box
// offers after "@", and the apps an answer may suggest connecting. Nothing of home, To check or
// the memories: the quick bar shows none of them, and asking for them at every sign-in would
// make the card wait for answers it never uses.
import type { ApiClient, Answered } from '../../api/client';
import type { CortelData } from '../../controller/loader';

type Session = Answered<'getSession'>;

const emptyToday: CortelData['today'] = {
  greeting: '',
  toCheck: { count: 0, items: [], groups: [] },
  pickUp: [],
  changes: [],
  comingUp: [],
  stats: { readsWeek: 0, savesWeek: 0, grewToday: 0, keptToday: 0, health: 0, repeats: 0, oldFacts: 0, memories: 0 },
};

/** Lists that fail to load are left empty: the box still asks and saves without them. */
async function listed<T>(what: string, load: Promise<T>, none: T): Promise<T> {
  try {
    return await load;
  } catch (error) {
    console.error(`Quillon could not load ${what} for the quick bar`, error);
    return none;
  }
}

export async function quickBarData(client: ApiClient, session: Session): Promise<CortelData> {
  const [projects, connectors] = await Promise.all([
    listed('the projects', client.call('listProjects').then((answer) => answer.projects), []),
    listed('the apps', client.call('listConnectors').then((answer) => answer.connectors), []),
  ]);
  return {
    session,
    today: emptyToday,
    checks: [],
    groups: [],
    conflicts: [],
    removedFiles: [],
    areas: [],
    projects,
    memories: [],
    connectors,
    connections: [],
  };
}
