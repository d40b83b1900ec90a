// The folder sync's memory in the page's storage: maps kept apart per account, each written back
// only when it changed.
import { z } from '../api/shapes';
import { readStored } from '../kit/storage';

/** A map that knows whether it changed since it was last written: a save writes only the maps
 * that did, since writing a map of thousands of paths after every file is what a sync costs. */
export class KeptMap<T> extends Map<string, T> {
  changed = false;

  override set(key: string, value: T): this {
    if (!this.has(key) || this.get(key) !== value) this.changed = true;
    return super.set(key, value);
  }

  override delete(key: string): boolean {
    const had = super.delete(key);
    if (had) this.changed = true;
    return had;
  }
}

/** One account's map kept under `key`, and the other accounts' maps as they were read, to be
 * written back beside it. Anything but an object of accounts' maps of the right values reads as
 * empty; so does one account's map that is not one. */
export function storedMap<T>(store: Pick<Storage, 'getItem'>, key: string, account: string, value: z.ZodType<T>) {
  const map = z.record(z.string(), value);
  const accounts = readStored(key, z.record(z.string(), z.unknown()), {}, store);
  const others = Object.fromEntries(Object.entries(accounts).filter(([other, kept]) => other !== account && map.safeParse(kept).success));
  const mine = map.safeParse(accounts[account]);
  return { map: mine.success ? new KeptMap(Object.entries(mine.data)) : new KeptMap<T>(), others };
}
