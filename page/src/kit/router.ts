// The main window's hash router: an address such as "#/doc/<id>?x=1" becomes a route, its
// argument, its sub-page and its query. Old route names still land where they lead now. Which
// routes the window has, and the view of each, are the shell's (`shell/routes.ts`, `View`).
import { useMemo, useSyncExternalStore } from 'react';
import { pageStorage } from './storage';

export interface Route {
  route: string;
  arg?: string;
  sub?: string;
  q: Record<string, string>;
}

/** Which of the two overviews the user last chose; it is also where an empty address leads. */
export const VIEW_KEY = 'qv-view';

export type RememberedView = 'map' | 'home';

/** The remembered view: "home" only when storage says so; anything else, or no storage, is the map. */
export function rememberedView(storage: Pick<Storage, 'getItem'> | null = pageStorage()): RememberedView {
  try {
    return storage?.getItem(VIEW_KEY) === 'home' ? 'home' : 'map';
  } catch {
    return 'map';
  }
}

export function rememberView(view: RememberedView, storage: Pick<Storage, 'setItem'> | null = pageStorage()): void {
  try {
    storage?.setItem(VIEW_KEY, view);
  } catch {
    // A webview that refuses storage starts on the map next time; nothing else changes.
  }
}

/** A percent-escaped segment as text; one whose escapes are broken stays as it was written,
 * so a damaged link leads to a page that says it isn't there instead of stopping the page. */
function decoded(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

/** Reads a hash; `fallback` is the route of an empty path. */
export function parseHash(hash: string, fallback: string = rememberedView()): Route {
  const text = hash.replace(/^#\/?/, '');
  const [path = '', query = ''] = text.split('?');
  const [first = '', second = '', third = ''] = path.split('/');
  const q: Record<string, string> = {};
  for (const [key, value] of new URLSearchParams(query)) q[key] = value;
  return {
    route: first === '' ? fallback : first,
    ...(second === '' ? {} : { arg: decoded(second) }),
    ...(third === '' ? {} : { sub: third }),
    q,
  };
}

/** Old route names and the settings tab they open now (none: the route only changed its name). */
const aliases: Record<string, { route: string; tab?: string }> = {
  ask: { route: 'search' },
  review: { route: 'check' },
  connections: { route: 'settings', tab: 'tools' },
  connectors: { route: 'settings', tab: 'tools' },
  admin: { route: 'settings', tab: 'company' },
  book: { route: 'settings', tab: 'about' },
  skills: { route: 'settings', tab: 'instructions' },
  routines: { route: 'settings', tab: 'updates' },
  projects: { route: 'settings', tab: 'areas' },
};

/** The route as it is used now: recordings moved out of settings, and old names lead on. */
export function withAliases(parsed: Route): Route {
  if (parsed.route === 'settings' && parsed.arg === 'apps' && parsed.sub === 'rec') {
    return { route: 'meetings', q: parsed.q };
  }
  const alias = Object.hasOwn(aliases, parsed.route) ? aliases[parsed.route] : undefined;
  if (!alias) return parsed;
  if (alias.tab !== undefined) return { route: alias.route, arg: alias.tab, q: parsed.q };
  return { ...parsed, route: alias.route };
}

/** The route an address leads to. */
export function routeOf(hash: string, fallback?: string): Route {
  return withAliases(parseHash(hash, fallback));
}

/** The hash of a route, the way the router reads it back. */
export function hashOf(route: Route): string {
  const segments = [route.route, route.arg === undefined ? '' : encodeURIComponent(route.arg), route.sub ?? ''];
  while (segments.length > 1 && segments[segments.length - 1] === '') segments.pop();
  const query = new URLSearchParams(route.q).toString();
  return `#/${segments.join('/')}${query === '' ? '' : `?${query}`}`;
}

/** The hash without its one leading "#", as location.hash takes it. */
function bare(hash: string): string {
  return hash.startsWith('#') ? hash.slice(1) : hash;
}

/** Goes to a hash inside the page, with a new history entry. Only the fragment ever changes, so
 * whatever the text holds, the page stays where it is. */
export function goTo(hash: string): void {
  window.location.hash = bare(hash);
}

/** Goes to a hash inside the page in place of the current history entry. */
export function replaceTo(hash: string): void {
  window.location.replace(`#${bare(hash)}`);
}

function subscribeToHash(changed: () => void): () => void {
  window.addEventListener('hashchange', changed);
  return () => window.removeEventListener('hashchange', changed);
}

/** The current hash, followed as it changes. */
export function useHash(): string {
  return useSyncExternalStore(subscribeToHash, () => window.location.hash, () => '');
}

/** The current route, with the old names already led on. */
export function useRoute(): Route {
  const hash = useHash();
  return useMemo(() => routeOf(hash), [hash]);
}
