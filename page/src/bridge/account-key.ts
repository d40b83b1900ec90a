// The account key: the text the desktop program is told for the person signed in. It stands for
// the service's user id without giving it away: a salt made once per window storage, kept, and
// hashed with the id.
import { sha256Of } from '../api/upload';

export const SALT_KEY = 'qv.desktop.account.salt';

/** The device id this computer registers its capture sources and tools under. */
export const DEVICE_KEY = 'qv.desktop.capture.device';

/** The random version-4 UUID kept under `key`, made and stored the first time it is asked for. */
function keptId(store: Pick<Storage, 'getItem' | 'setItem'>, key: string): string {
  const kept = store.getItem(key);
  if (kept) return kept;
  const made = crypto.randomUUID();
  store.setItem(key, made);
  return made;
}

const salt = (store: Pick<Storage, 'getItem' | 'setItem'>) => keptId(store, SALT_KEY);

/** The id of this computer at the service, the same for every source and every person here. */
export function captureDeviceId(store: Pick<Storage, 'getItem' | 'setItem'>): string {
  return keptId(store, DEVICE_KEY);
}

/** The first 16 lower-case hexadecimal characters of the SHA-256 of the salt, ":" and the user id. */
export async function accountKey(store: Pick<Storage, 'getItem' | 'setItem'>, userId: string): Promise<string> {
  const digest = await sha256Of(new Blob([`${salt(store)}:${userId}`]));
  if (digest === undefined) throw new Error('This window cannot compute a SHA-256');
  return digest.slice(0, 16);
}
