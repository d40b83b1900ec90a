// A stand-in for the desktop program in page tests. It speaks the real wire, so the code under
// test runs through the real transport (replies, event scopes, channel ordering):
//
//   const native = fakeNative('main');
//   native.handle('status_get', () => ({ state: 'on' }));
//   native.handle('capture_start', (args) => { native.later(() => native.send(args.onEvent, 0, chunk)); ... });
//   const transport = native.transport;
//
// A command without a handler is rejected with the program's own "Command {} not found".
import { base64Of } from '../../src/kit/base64';
import {
  CHANNEL_PREFIX,
  createTransport,
  type CallMessage,
  type NativeMessage,
  type Transport,
  type WindowLabel,
} from '../../src/bridge/transport';

/** Thrown by a handler to reject the call with this error value (a sentence or a record). */
export class Refusal {
  constructor(readonly value: unknown) {}
}

export type FakeHandler = (args: Record<string, unknown>, call: CallMessage) => unknown;

export interface FakeNative {
  readonly transport: Transport;
  /** Every call the page made, in order. */
  readonly calls: CallMessage[];
  handle(cmd: string, handler: FakeHandler): void;
  /** Sends an event as the program does: to every window (no target) or to one window. */
  emit(event: string, payload?: unknown, target?: WindowLabel): void;
  /** Sends value `index` on the channel whose reference is `ref` ("__CHANNEL__:n"). */
  send(ref: unknown, index: number, value: unknown): void;
  /** Sends the end marker: `index` follows the last value. */
  end(ref: unknown, index: number): void;
}

export function fakeNative(window: WindowLabel = 'main'): FakeNative {
  const receivers = new Set<(message: NativeMessage) => void>();
  const handlers = new Map<string, FakeHandler>();
  const calls: CallMessage[] = [];
  const deliver = (message: NativeMessage) => {
    // The program answers asynchronously; so does the fake, so tests see real ordering.
    queueMicrotask(() => {
      for (const receive of [...receivers]) receive(message);
    });
  };
  const channelId = (ref: unknown): number => {
    if (typeof ref !== 'string' || !ref.startsWith(CHANNEL_PREFIX)) throw new Error(`not a channel: ${String(ref)}`);
    return Number(ref.slice(CHANNEL_PREFIX.length));
  };

  const transport = createTransport({
    send: (message) => {
      calls.push(message);
      const handler = handlers.get(message.cmd);
      const id = message.id;
      if (!handler) {
        deliver({ kind: 'reply', id, err: `Command ${message.cmd} not found` });
        return;
      }
      Promise.resolve()
        .then(() => handler('args' in message ? message.args : {}, message))
        .then(
          (ok) => deliver({ kind: 'reply', id, ok: ok ?? null }),
          (error: unknown) =>
            deliver({ kind: 'reply', id, err: error instanceof Refusal ? error.value : String(error) }),
        );
    },
    subscribe: (receive) => {
      receivers.add(receive);
      return () => receivers.delete(receive);
    },
  });

  const native: FakeNative = {
    transport,
    calls,
    handle: (cmd, handler) => handlers.set(cmd, handler),
    emit: (event, payload = null, target) =>
      deliver({ kind: 'event', event, payload, mine: target === undefined || target === window }),
    send: (ref, index, value) => deliver({ kind: 'channel', channel: channelId(ref), index, value }),
    end: (ref, index) => deliver({ kind: 'channel', channel: channelId(ref), index, end: true }),
  };
  // Page-to-page events come back to this window when they name it, as the program relays them.
  native.handle('plugin:event|emit_to', (args) => {
    native.emit(String(args.event), args.payload, args.target as WindowLabel);
    return null;
  });
  // A page saying it listens for an event is answered as the program answers it.
  native.handle('plugin:event|listen', () => null);
  return native;
}

/** One file of a fake folder: its bytes and its modification time. */
export interface FakeFile {
  bytes: Uint8Array;
  modifiedMs: number;
}

export type FakePlaceState = 'on' | 'off' | 'paused';

/**
 * Watched places over files kept in memory, answering the watcher's commands ("watch_add",
 * "watch_list", "watch_files", "files_gone", "read_file", "source_of") as the program does.
 * `write` and `remove` change files quietly; `save`, `erase` and `move` also send the
 * "file-changed" events the watcher sends for them.
 */
export interface FakeFolder {
  readonly files: Map<string, FakeFile>;
  readonly places: Map<string, { kind: 'folder' | 'obsidian'; state: FakePlaceState }>;
  /** Every path read, in order. */
  readonly reads: string[];
  place(path: string, kind: 'folder' | 'obsidian', state?: FakePlaceState): void;
  write(path: string, content: string | Uint8Array): void;
  remove(path: string): void;
  save(path: string, content: string | Uint8Array): void;
  erase(path: string): void;
  move(from: string, to: string): void;
}

const LISTING_CAP = 2000;

export function fakeFolder(native: FakeNative): FakeFolder {
  const files = new Map<string, FakeFile>();
  const places = new Map<string, { kind: 'folder' | 'obsidian'; state: FakePlaceState }>();
  const reads: string[] = [];
  let clock = 1_700_000_000_000;
  const inside = (path: string, place: string) => path === place || path.startsWith(`${place}/`);
  const placeOf = (path: string) => [...places.keys()].find((place) => inside(path, place));
  const sourceKey = (path: string) => `${places.get(path)?.kind === 'obsidian' ? 'vault' : 'folder'}:${path}`;
  const event = (path: string, gone: boolean) => {
    const root = placeOf(path);
    const size = gone ? null : (files.get(path)?.bytes.length ?? null);
    if (root !== undefined) native.emit('file-changed', { root, kind: places.get(root)!.kind, path, gone, size });
  };

  const folder: FakeFolder = {
    files,
    places,
    reads,
    place: (path, kind, state = 'on') => void places.set(path, { kind, state }),
    write: (path, content) => {
      const bytes = typeof content === 'string' ? new TextEncoder().encode(content) : content;
      files.set(path, { bytes, modifiedMs: (clock += 1000) });
    },
    remove: (path) => void files.delete(path),
    save: (path, content) => {
      folder.write(path, content);
      event(path, false);
    },
    erase: (path) => {
      files.delete(path);
      event(path, true);
    },
    move: (from, to) => {
      const file = files.get(from);
      if (file === undefined) return;
      files.delete(from);
      files.set(to, file);
      event(from, true);
      event(to, false);
    },
  };

  native.handle('watch_add', ({ path, kind }) => {
    places.set(String(path), { kind: kind === 'obsidian' ? 'obsidian' : 'folder', state: 'on' });
    return null;
  });
  native.handle('watch_list', () =>
    [...places].map(([path, { kind }]) => ({ path, kind, found: true })));
  native.handle('watch_files', ({ path }) => {
    const place = String(path);
    if (!places.has(place)) return null;
    return [...files]
      .filter(([file]) => file.startsWith(`${place}/`))
      .sort(([, a], [, b]) => b.modifiedMs - a.modifiedMs)
      .slice(0, LISTING_CAP)
      .map(([file, { bytes, modifiedMs }]) => ({ path: file, size: bytes.length, modifiedMs }));
  });
  native.handle('files_gone', ({ paths }) => (paths as string[]).filter((path) => !files.has(path)));
  native.handle('read_file', ({ path }) => {
    const file = files.get(String(path));
    reads.push(String(path));
    if (file === undefined) throw new Refusal(`Could not read ${String(path)}: No such file or directory`);
    return base64Of(file.bytes);
  });
  native.handle('source_of', ({ path }) => {
    const place = placeOf(String(path));
    return place === undefined ? null : { key: sourceKey(place), state: places.get(place)!.state };
  });
  return folder;
}
