// The cortel a first run makes, made once. A person may go back and continue again, pick what
// they do a second time, or reload the page before the onboarding has a record; each of those
// would otherwise ask the service for one more cortel. The one made is remembered in the page's
// storage, per person, and a repeat switches to it instead.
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

function remembered(store: Store | null, session: Session): string | null {
  try {
    return store?.getItem(keyOf(session)) ?? null;
  } catch {
    return null;
  }
}

function remember(store: Store | null, session: Session): void {
  try {
    store?.setItem(keyOf(session), session.cortel.id);
  } catch {
    // A webview that refuses storage only loses the guard against a repeat after a reload.
  }
}

/** The session on the cortel of the kind asked: the one made before when there is one, else a new one. */
export async function cortelOnce(client: ApiClient, session: Session, asked: CortelAsked, store: Store | null = pageStorage()): Promise<Session> {
  const madeId = remembered(store, session);
  const made = session.cortels.find((cortel) => cortel.id === madeId && cortel.kind === asked.kind);
  if (made) {
    return made.id === session.cortel.id ? session : client.call('switchCortel', { body: { cortelId: made.id } });
  }
  const next = await client.call('createCortel', { body: asked });
  remember(store, next);
  return next;
}
