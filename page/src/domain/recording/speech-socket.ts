// The service's speech socket. The service hands out a short-lived ticket whose `url` the socket
// opens on; live text of a meeting and dictation each add their own query to it. Audio leaves
// the computer through it, so only a WebSocket address is ever opened.
import type { SocketHello } from '../../api/records';

/** What the page uses of a WebSocket; the browser's own fits, and so does a test's stand-in. */
export interface SpeechSocket {
  readonly readyState: number;
  send: (text: string) => void;
  close: () => void;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onclose: ((event: unknown) => void) | null;
}

/** `readyState` of an open socket. */
export const SOCKET_OPEN = 1;

export type SocketMaker = (address: string) => SpeechSocket;

/** The ticket's address with the caller's query added; fails for anything but ws: and wss:. */
export function speechAddress(url: string, query: Record<string, string> = {}): string {
  const address = new URL(url);
  if (address.protocol !== 'wss:' && address.protocol !== 'ws:') {
    throw new Error(`The speech service named an address that is not a WebSocket: ${address.protocol}`);
  }
  for (const [name, value] of Object.entries(query)) address.searchParams.set(name, value);
  return address.toString();
}

const browserSocket: SocketMaker = (address) => new WebSocket(address) as unknown as SpeechSocket;

export interface SpeechOptions {
  /** Added to the ticket's address. */
  query?: Record<string, string>;
  /** The first message's choices besides the ticket: language and mode. */
  hello?: Omit<Partial<SocketHello>, 'ticket'>;
  /** How the ticket is handed in: as the first message (the default), or already in the address
   * (dictation's tickets name it there, and the socket then takes no first message). */
  handIn?: 'hello' | 'address';
}

/** Opens the speech socket of a ticket. Unless the address carries it, its first message, sent
 * as soon as it opens and before the caller hears of the opening, hands the ticket in. */
export function openSpeechSocket(
  ticket: { ticket: string; url: string },
  options: SpeechOptions = {},
  make: SocketMaker = browserSocket,
): SpeechSocket {
  const raw = make(speechAddress(ticket.url, options.query));
  const socket: SpeechSocket = {
    get readyState() {
      return raw.readyState;
    },
    send: (text) => raw.send(text),
    close: () => raw.close(),
    onopen: null,
    onmessage: null,
    onerror: null,
    onclose: null,
  };
  raw.onopen = (event) => {
    if (options.handIn === 'address') {
      socket.onopen?.(event);
      return;
    }
    const hello: SocketHello = { ticket: ticket.ticket, language: 'auto', mode: 'transcribe', ...options.hello };
    raw.send(JSON.stringify(hello));
    socket.onopen?.(event);
  };
  raw.onmessage = (event) => socket.onmessage?.(event);
  raw.onerror = (event) => socket.onerror?.(event);
  raw.onclose = (event) => socket.onclose?.(event);
  return socket;
}

/** How long a piece of raw audio lasts: 16 kHz mono 16-bit samples are 32 bytes a millisecond. */
export function audioMs(base64: string): number {
  const padding = base64.endsWith('==') ? 2 : base64.endsWith('=') ? 1 : 0;
  const bytes = Math.floor((base64.length * 3) / 4) - padding;
  return Math.round(Math.max(0, bytes) / 32);
}
