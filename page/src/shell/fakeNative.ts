// A stand-in for the desktop program in page tests. It speaks the real wire, so the code under
// test runs through the real transport (replies, event scopes, channel ordering):
//
//   const native = fakeNative('main');
//   native.handle('status_get', () => ({ state: 'on' }));
//   native.handle('capture_start', (args) => { native.later(() => native.send(args.onEvent, 0, chunk)); ... });
//   const transport = native.transport;
//
// A command without a handler is rejected with the program's own "Command {} not found".
import {
  CHANNEL_PREFIX,
  createTransport,
  type CallMessage,
  type NativeMessage,
  type Transport,
  type WindowLabel,
} from './transport';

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
