// The page's end of the native transport: every call to the desktop program, every event it
// sends and every per-call channel goes through this module. The bridge object builds its
// methods on `Transport`; nothing else in the page touches the wire.
//
// The wire. The page (its main script world) and the desktop program never see each other
// directly: a small script that the program injects into the top frame, in a script world of
// its own, owns the only path to the native side. The two meet on the top document through
// DOM events whose `detail` is JSON text:
//
//   page  -> native   "quillon:call"    CallMessage
//   native -> page    "quillon:native"  NativeMessage (a reply, an event or a channel value)
//
// Frames inside the page (a third-party frame such as an OAuth kit) cannot reach the top
// document of another origin, so they have no path to the program at all.
//
// Replies. Every call is answered exactly once: `ok` carries the command's JSON reply, `err`
// the command's error value unchanged (a sentence for most commands, a record with a code and
// a message for the capture and reader commands).
//
// Events. The program sends each event with its target window (or to every window) and tells
// each page whether it was meant for its own window (`mine`). A page-wide registration hears
// every event; a window registration only those meant for its window.
//
// Channels. A channel is passed as an argument and written as "__CHANNEL__:<id>". The program
// numbers the values it sends on one channel from 0 and ends with an end marker carrying the
// index that follows the last value. Values may arrive out of order: this side delivers them in
// index order and forgets the channel once the run up to the end marker has been delivered.

export const CHANNEL_PREFIX = '__CHANNEL__:';
export const CALL_EVENT = 'quillon:call';
export const NATIVE_EVENT = 'quillon:native';

export type WindowLabel = 'main' | 'pip';

/** A page → native call. `bytes` (base64) replaces `args` when the arguments are raw bytes. */
export type CallMessage =
  | { id: number; cmd: string; args: Record<string, unknown> }
  | { id: number; cmd: string; bytes: string };

/** A native → page message. */
export type NativeMessage =
  | { kind: 'reply'; id: number; ok: unknown }
  | { kind: 'reply'; id: number; err: unknown }
  | { kind: 'event'; event: string; payload: unknown; mine: boolean }
  | { kind: 'channel'; channel: number; index: number; value: unknown }
  | { kind: 'channel'; channel: number; index: number; end: true };

/** Where the messages travel: the top document in the app, an in-memory pair in tests. */
export interface Wire {
  send(message: CallMessage): void;
  /** Calls `receive` for every native message; returns a function that stops it. */
  subscribe(receive: (message: NativeMessage) => void): () => void;
}

export type EventScope = 'page' | 'window';
export type Unlisten = () => void;

export interface Transport {
  /** Calls a command; fulfils with its reply, rejects with its error value unchanged. */
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown> | Uint8Array): Promise<T>;
  /** Registers an event handler; the promise gives the function that removes it. */
  listen<T = unknown>(event: string, handler: (payload: T) => void, scope: EventScope): Promise<Unlisten>;
  /** Makes a per-call channel whose messages reach `onMessage` in index order. */
  channel<T = unknown>(onMessage: (message: T) => void): Channel<T>;
  /** Sends a page-to-page event to one window ("navigate", "pip-signed-in", "pip-signed-out",
   * "session-ended"). */
  emitTo(window: WindowLabel, event: string, payload?: unknown): Promise<void>;
}

/** Calls a page handler with one value. A failing handler must not cost the values or handlers
 * after it, nor the wire that delivered it: its exception is reported on its own. */
function handOn<T>(handler: (value: T) => void, value: T): void {
  try {
    handler(value);
  } catch (error) {
    setTimeout(() => {
      throw error;
    });
  }
}

/** One per-call channel. Passed among a call's arguments, it is written as its reference. */
export class Channel<T = unknown> {
  readonly id: number;
  onMessage: (message: T) => void;
  private next = 0;
  private end: number | undefined;
  private readonly held = new Map<number, T>();
  private readonly release: () => void;

  constructor(id: number, onMessage: (message: T) => void, release: () => void) {
    this.id = id;
    this.onMessage = onMessage;
    this.release = release;
  }

  toJSON(): string {
    return `${CHANNEL_PREFIX}${this.id}`;
  }

  /** Takes value `index`; delivers it and every held value that continues the run. */
  take(index: number, value: T): void {
    if (index < this.next || this.held.has(index)) return;
    this.held.set(index, value);
    while (this.held.has(this.next)) {
      const message = this.held.get(this.next) as T;
      this.held.delete(this.next);
      this.next += 1;
      handOn(this.onMessage, message);
    }
    this.finishIfDone();
  }

  /** The end marker: `index` is the index that follows the last value. */
  close(index: number): void {
    this.end = index;
    this.finishIfDone();
  }

  private finishIfDone(): void {
    if (this.end !== undefined && this.next >= this.end) this.release();
  }
}

interface Pending {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

interface Registration {
  event: string;
  scope: EventScope;
  handler: (payload: unknown) => void;
}

let nextChannelId = 1;

export function createTransport(wire: Wire): Transport {
  let nextCall = 1;
  const pending = new Map<number, Pending>();
  const channels = new Map<number, Channel<unknown>>();
  const registrations = new Set<Registration>();

  wire.subscribe((message) => {
    switch (message.kind) {
      case 'reply': {
        const call = pending.get(message.id);
        if (!call) return;
        pending.delete(message.id);
        if ('err' in message) call.reject(message.err);
        else call.resolve(message.ok);
        return;
      }
      case 'event':
        for (const r of [...registrations]) {
          if (r.event !== message.event) continue;
          if (r.scope === 'window' && !message.mine) continue;
          handOn(r.handler, message.payload);
        }
        return;
      case 'channel': {
        const channel = channels.get(message.channel);
        if (!channel) return;
        if ('end' in message) channel.close(message.index);
        else channel.take(message.index, message.value);
        return;
      }
    }
  });

  const invoke = <T>(cmd: string, args?: Record<string, unknown> | Uint8Array): Promise<T> =>
    new Promise<T>((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
      try {
        if (args instanceof Uint8Array) wire.send({ id, cmd, bytes: toBase64(args) });
        else wire.send({ id, cmd, args: (JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>) });
      } catch (error) {
        pending.delete(id);
        reject(error instanceof Error ? error.message : String(error));
      }
    });

  return {
    invoke,
    listen: (event, handler, scope) => {
      const registration: Registration = { event, scope, handler: handler as (payload: unknown) => void };
      registrations.add(registration);
      return Promise.resolve(() => {
        registrations.delete(registration);
      });
    },
    channel: <T>(onMessage: (message: T) => void) => {
      const id = nextChannelId++;
      const channel = new Channel<T>(id, onMessage, () => channels.delete(id));
      channels.set(id, channel as Channel<unknown>);
      return channel;
    },
    emitTo: async (window, event, payload) => {
      await invoke('plugin:event|emit_to', { target: window, event, payload: payload ?? null });
    },
  };
}

function toBase64(bytes: Uint8Array): string {
  let text = '';
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text);
}

/** The wire of the desktop program: DOM events on the top document. */
export function documentWire(doc: Document = document): Wire {
  return {
    send: (message) => {
      doc.dispatchEvent(new CustomEvent(CALL_EVENT, { detail: JSON.stringify(message) }));
    },
    subscribe: (receive) => {
      const listener = (event: Event) => {
        const detail = (event as CustomEvent<unknown>).detail;
        if (typeof detail !== 'string') return;
        let message: NativeMessage;
        try {
          message = JSON.parse(detail) as NativeMessage;
        } catch {
          return;
        }
        receive(message);
      };
      doc.addEventListener(NATIVE_EVENT, listener);
      return () => doc.removeEventListener(NATIVE_EVENT, listener);
    },
  };
}

let shared: Transport | undefined;

/** The page's one transport to the desktop program. */
export function desktopTransport(): Transport {
  shared ??= createTransport(documentWire());
  return shared;
}
