// The desktop's API client: the session token the service hands out travels as a bearer token,
// a renewed token replaces the stored one, and a refused token signs the person out.
import { type ApiClient, type Fetch, makeClient } from './client';
import { service } from './service';

/** The page's persistent storage key of the bare session token. */
export const SESSION_KEY = 'qv.desktop.session';

/** The answer header that carries a renewed session token. */
export const SESSION_HEADER = 'x-session-token';

/** The part of the page's storage the token needs. */
export type TokenStore = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

export interface DesktopOptions {
  /** The request function; the platform's fetch when absent. */
  fetch?: Fetch;
  /** Told when the service refused the stored token (the token is gone by then). */
  onSignedOut?: () => void;
  /** The service's id of an automatic capture source this client sends for. */
  captureSource?: string;
}

/** Whether a session token is stored (an unreadable storage holds none). */
export function tokenStored(store: Pick<Storage, 'getItem'>): boolean {
  try {
    return Boolean(store.getItem(SESSION_KEY));
  } catch {
    return false;
  }
}

/** The request function of the desktop client: the session token in, a renewed token out. */
export function desktopFetch(store: TokenStore, options: DesktopOptions = {}): Fetch {
  const send: Fetch = options.fetch ?? ((address, init) => fetch(address, init));
  return async (address, init) => {
    const headers = new Headers(init.headers);
    if (options.captureSource !== undefined) {
      headers.set('x-capture', 'automatic');
      headers.set('x-capture-source', options.captureSource);
    }
    // Read when each request starts: another request may have renewed it meanwhile.
    const sent = store.getItem(SESSION_KEY);
    if (sent) headers.set('authorization', `Bearer ${sent}`);
    const response = await send(address, { ...init, headers });
    const renewed = response.headers.get(SESSION_HEADER);
    // An answer speaks for the token its request carried, and only while that token is still
    // the stored one: a sign-out (or another sign-in) since the request left must not be undone
    // by a late answer writing its token back.
    const current = store.getItem(SESSION_KEY);
    if (renewed) {
      if (current === sent) store.setItem(SESSION_KEY, renewed);
    } else if (response.status === 401 && sent && current === sent) {
      // Only the refusal of the token still stored ends the session: a late refusal of a token
      // that a newer answer already replaced must not sign out the person who holds the new one.
      store.removeItem(SESSION_KEY);
      options.onSignedOut?.();
    }
    return response;
  };
}

/**
 * The client every desktop caller uses. Its base address is the one this page was built with,
 * never one read from the page's own address: the session token goes nowhere else.
 */
export function desktopClient(store: TokenStore, options: DesktopOptions = {}): ApiClient {
  return makeClient({ baseUrl: service.api, surface: 'desktop', fetch: desktopFetch(store, options) });
}
