// The account key: the text the desktop program is told for the person signed in. It stands for
// the service's user id without giving it away: a salt made once per window storage, kept, and
// hashed with the id.
import { sha256Of } from '../api/upload';

export const SALT_KEY = 'qv.desktop.account.salt';

/** The salt of this storage, made (a random version-4 UUID) and stored the first time. */
function salt(store: Pick<Storage, 'getItem' | 'setItem'>): string {
  const kept = store.getItem(SALT_KEY);
  if (kept) return kept;
  const made = crypto.randomUUID();
  store.setItem(SALT_KEY, made);
  return made;
}

/** The first 16 lower-case hexadecimal characters of the SHA-256 of the salt, ":" and the user id. */
export async function accountKey(store: Pick<Storage, 'getItem' | 'setItem'>, userId: string): Promise<string> {
  const digest = await sha256Of(new Blob([`${salt(store)}:${userId}`]));
  if (digest === undefined) throw new Error('This window cannot compute a SHA-256');
  return digest.slice(0, 16);
}
