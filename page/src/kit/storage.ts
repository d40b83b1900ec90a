// The page's own storage (the webview's local storage) and the records kept in it. A record is
// read through its schema: one that is missing, is not JSON or is not of its schema counts as
// absent, so an old or damaged record never stops the page.
import type { z } from 'zod';

/** The page's persistent storage, or null where the page has none or may not use it. It reads
 * only browser globals: the theme script in the page's head runs it as it stands. */
export function pageStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** Why a stored record was not read: its text is not JSON, or its schema refuses it. */
export type Unreadable = { kind: 'not-json'; error: unknown } | { kind: 'refused' };

/** Says on the console why a record was not read: `notJson` with the parse error, or `refused`. */
export function sayUnreadable(notJson: string, refused: string): (why: Unreadable) => void {
  return (why) => (why.kind === 'not-json' ? console.error(notJson, why.error) : console.error(refused));
}

type Reader = Pick<Storage, 'getItem'> | null;

/** The record stored under `key`, read through `schema`; `fallback` when there is none, when
 * the storage cannot be read, or when the record is unreadable (which `unreadable` hears of). */
export function readStored<T>(key: string, schema: z.ZodType<T>, fallback: NoInfer<T>, store?: Reader, unreadable?: (why: Unreadable) => void): T;
export function readStored<T>(key: string, schema: z.ZodType<T>, fallback: null, store?: Reader, unreadable?: (why: Unreadable) => void): T | null;
export function readStored<T>(
  key: string,
  schema: z.ZodType<T>,
  fallback: T | null,
  store: Reader = pageStorage(),
  unreadable?: (why: Unreadable) => void,
): T | null {
  let text: string | null;
  try {
    text = store?.getItem(key) ?? null;
  } catch {
    return fallback;
  }
  if (text === null) return fallback;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    unreadable?.({ kind: 'not-json', error });
    return fallback;
  }
  const read = schema.safeParse(value);
  if (read.success) return read.data;
  unreadable?.({ kind: 'refused' });
  return fallback;
}
