// How many secrets the page took out of files before sending them: a number in the page's
// storage, shown in the settings, and the listeners that follow it.

import { pageStorage } from '../kit/storage';

export const REMOVED_SECRETS_KEY = 'qv.desktop.secrets-removed';

type Store = Pick<Storage, 'getItem' | 'setItem'>;

const listeners = new Set<(total: number) => void>();

function stored(store: Store | null): number {
  try {
    const value = Number.parseInt(store?.getItem(REMOVED_SECRETS_KEY) ?? '', 10);
    return Number.isFinite(value) && value >= 0 ? value : 0;
  } catch {
    return 0;
  }
}

/** The number stored so far; 0 when none is stored or it cannot be read. */
export function removedSecretsCount(store: Store | null = pageStorage()): number {
  return stored(store);
}

/** Adds `n` to the stored number and tells every listener the new total. Without storage nothing
 * is kept, but the listeners still hear the total. */
export function addRemovedSecrets(n: number, store: Store | null = pageStorage()): void {
  const total = stored(store) + n;
  try {
    store?.setItem(REMOVED_SECRETS_KEY, String(total));
  } catch {
    // A full or refused storage only loses the count shown in the settings.
  }
  for (const listener of [...listeners]) listener(total);
}

/** Follows the total; the function given back stops following it. */
export function onRemovedSecrets(listener: (total: number) => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
