// Signing in through the system browser: an authorisation code with a proof key (PKCE, S256).
// The page keeps a random verifier and sends only its SHA-256 (the challenge) to the service's
// hand-off page, which it opens in the browser. The browser comes back through the link
// "quillon://auth/callback" with a code and the state the page sent; only a link with the state
// of the sign-in under way is taken, and its code is traded, with the verifier, for a session.
// The verifier goes nowhere but to that trade.
import type { ApiClient } from '../../api/client';
import type { Session } from '../../api/records';
import { refusalOr } from '../../controller/failures';

export const SIGN_IN_LINK = 'quillon://auth/callback';
export const HAND_OFF_PATH = '/v1/auth/desktop-handoff';
export const FINISH_FAILED = 'Quillon couldn’t finish signing in. Try again.';

/** Standard base64 made safe for addresses: "-" for "+", "_" for "/", no trailing "=". */
export function base64Url(bytes: Uint8Array): string {
  let text = '';
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/** `count` bytes from the platform's cryptographic generator, as base64url. */
export function randomBase64Url(count: number): string {
  return base64Url(crypto.getRandomValues(new Uint8Array(count)));
}

/** The S256 challenge of a verifier: base64url of the SHA-256 of its UTF-8 bytes. */
export async function challengeOf(verifier: string): Promise<string> {
  return base64Url(new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier))));
}

interface Pending {
  state: string;
  verifier: string;
  resolve: (session: Session) => void;
  reject: (error: Error) => void;
}

export class BrowserSignIn {
  private pending: Pending | null = null;

  constructor(
    private readonly client: ApiClient,
    /** The API server's base address, without a trailing "/". */
    private readonly apiUrl: string,
    /** Opens an address in the default browser. */
    private readonly open: (url: string) => Promise<unknown>,
  ) {}

  /**
   * Opens the hand-off page and gives the session once a matching link was handled. A sign-in
   * started before is replaced: its promise never settles. Rejects at once when the page could
   * not be opened, with what the opening failed with.
   */
  async start(provider?: string): Promise<Session> {
    const verifier = randomBase64Url(32);
    const state = randomBase64Url(16);
    const query = new URLSearchParams({
      redirect_uri: SIGN_IN_LINK,
      state,
      code_challenge: await challengeOf(verifier),
      code_challenge_method: 'S256',
    });
    if (provider) query.set('via', provider);
    const signedIn = new Promise<Session>((resolve, reject) => {
      this.pending = { state, verifier, resolve, reject };
    });
    await this.open(`${this.apiUrl}${HAND_OFF_PATH}?${query}`);
    return signedIn;
  }

  /** Takes a "sign-in-link" payload; anything but the link of the sign-in under way is ignored. */
  receive(link: unknown): void {
    const pending = this.pending;
    if (typeof link !== 'string' || !pending) return;
    let address: URL;
    try {
      address = new URL(link);
    } catch {
      return;
    }
    if (`${address.protocol}//${address.host}${address.pathname}` !== SIGN_IN_LINK) return;
    if (address.searchParams.get('state') !== pending.state) return;
    this.pending = null;
    const code = address.searchParams.get('code') ?? '';
    this.client
      .call('desktopToken', { body: { code, codeVerifier: pending.verifier } })
      .then(pending.resolve, (error: unknown) => pending.reject(new Error(refusalOr(error, FINISH_FAILED))));
  }
}
