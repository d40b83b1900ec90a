// How the appearance mode is found at start. These functions also run as the inline script in the
// page's head (see themeScript), so each one is self-contained: it reads only its arguments and
// browser globals, never another binding of this module (the kit's storage getter is such a
// function too).
import { pageStorage } from './storage';

export type Mode = 'system' | 'light' | 'dark';
export type Theme = 'light' | 'dark';

/** The storage keys: the current one and the older one that earlier versions wrote. */
export const modeKey = 'qv-theme-mode';
export const olderKey = 'qv-theme';

/** The stored mode; "dark" in the older key still counts when the current key holds no mode.
 * Storage that cannot be read counts as "system". */
export function storedMode(storage: Pick<Storage, 'getItem'> | null): Mode {
  try {
    const mode = storage?.getItem('qv-theme-mode');
    if (mode === 'system' || mode === 'light' || mode === 'dark') return mode;
    return storage?.getItem('qv-theme') === 'dark' ? 'dark' : 'system';
  } catch {
    return 'system';
  }
}

/** The mode fixed by the address's `theme` query ("dark" or "light"), which is never stored. */
export function queryMode(search: string): Mode | null {
  const fixed = new URLSearchParams(search).get('theme');
  return fixed === 'dark' || fixed === 'light' ? fixed : null;
}

export function resolveTheme(mode: Mode, prefersDark: boolean): Theme {
  return mode === 'dark' || (mode === 'system' && prefersDark) ? 'dark' : 'light';
}

/** The inline script that sets `data-theme` before the first paint. */
export function themeScript(): string {
  return `(function () {
  var storedMode = ${storedMode.toString()};
  var queryMode = ${queryMode.toString()};
  var resolveTheme = ${resolveTheme.toString()};
  var pageStorage = ${pageStorage.toString()};
  var mode = queryMode(location.search) || storedMode(pageStorage());
  var dark = matchMedia('(prefers-color-scheme: dark)').matches;
  document.documentElement.setAttribute('data-theme', resolveTheme(mode, dark));
})();`;
}
