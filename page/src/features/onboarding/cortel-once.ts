// The cortels a first run makes, each made once. A person may go back and continue again, pick
// what they do a second time, or reload the page before the onboarding has a record; each of
// those would otherwise ask the service for one more cortel. Every cortel made is remembered in
// the page's storage, per person and by what was asked for (its kind, region and company name),
// and asking for the same again switches to it instead: going from personal to company and back
// finds the personal one, while a company whose name was changed on the way back is a new ask.
import type { ApiClient } from '../../api/client';
import type { CortelKind, Session } from '../../api/records';
import { pageStorage } from '../../kit/storage';

export interface CortelAsked {
  kind: CortelKind;
  region: 'us' | 'eu';
  name?: string;
}

type Store = Pick<Storage, 'getItem' | 'setItem'>;

const keyOf = (session: Session) => `qv.first-run.cortel.${session.user.id}`;

/** What a cortel was asked for, as the remembered ones are filed. */
const askOf = (asked: CortelAsked) => JSON.stringify([asked.kind, asked.region, asked.name?.trim() ?? null]);

/** The cortels made for this person, by what was asked for; anything unreadable counts as none. */
function remembered(store: Store | null, session: Session): Record<string, string> {
  try {
    const value: unknown = JSON.parse(store?.getItem(keyOf(session)) ?? '{}');
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
    return Object.fromEntries(Object.entries(value).filter((entry): entry is [string, string] => typeof entry[1] === 'string'));
  } catch {
    return {};
  }
}

function remember(store: Store | null, session: Session, asked: CortelAsked): void {
  try {
    store?.setItem(keyOf(session), JSON.stringify({ ...remembered(store, session), [askOf(asked)]: session.cortel.id }));
  } catch {
    // A webview that refuses storage only loses the guard against a repeat after a reload.
  }
}

/** The session on the cortel asked for: the one made before for the same ask when there is one,
 * else a new one. */
export async function cortelOnce(client: ApiClient, session: Session, asked: CortelAsked, store: Store | null = pageStorage()): Promise<Session> {
  const madeId = remembered(store, session)[askOf(asked)];
  const made = session.cortels.find((cortel) => cortel.id === madeId && cortel.kind === asked.kind);
  if (made) {
    return made.id === session.cortel.id ? session : client.call('switchCortel', { body: { cortelId: made.id } });
  }
  const next = await client.call('createCortel', { body: asked });
  remember(store, next, asked);
  return next;
}
