import { describe, expect, it, vi } from 'vitest';
import { fakeNative, Refusal } from '../../tests/unit/fake-native';
import { Channel, createTransport, type NativeMessage } from './transport';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('invoke', () => {
  it('fulfils with the reply and rejects with the error value unchanged', async () => {
    const native = fakeNative();
    native.handle('status_get', () => ({ state: 'on' }));
    native.handle('sign_in_open', () => {
      throw new Refusal("That isn't a sign-in address");
    });
    native.handle('capture_stop', () => {
      throw new Refusal({ code: 'not_running', message: 'Nothing records.', device: null, settingsUrl: null });
    });

    await expect(native.transport.invoke('status_get')).resolves.toEqual({ state: 'on' });
    await expect(native.transport.invoke('sign_in_open', { url: 'x' })).rejects.toBe("That isn't a sign-in address");
    await expect(native.transport.invoke('capture_stop', { id: 'a' })).rejects.toMatchObject({ code: 'not_running' });
    await expect(native.transport.invoke('no_such')).rejects.toBe('Command no_such not found');
    expect(native.calls.map((c) => c.cmd)).toEqual(['status_get', 'sign_in_open', 'capture_stop', 'no_such']);
  });

  it('sends an empty object when a command takes no arguments, drops undefined keys and writes channels as references', async () => {
    const native = fakeNative();
    native.handle('capture_start', () => ({ id: 'r', meters: false }));
    native.handle('spool_list', () => []);
    const channel = native.transport.channel(() => {});
    await native.transport.invoke('spool_list');
    await native.transport.invoke('capture_start', { kind: 'meeting', live: false, onEvent: channel, skip: undefined });
    expect(native.calls[0]).toMatchObject({ args: {} });
    expect(native.calls[1]).toMatchObject({
      args: { kind: 'meeting', live: false, onEvent: `__CHANNEL__:${channel.id}` },
    });
    expect('skip' in (native.calls[1] as { args: object }).args).toBe(false);
  });

  it('sends raw bytes as base64', async () => {
    const native = fakeNative();
    native.handle('x', () => null);
    await native.transport.invoke('x', new Uint8Array([104, 105]));
    expect(native.calls[0]).toMatchObject({ cmd: 'x', bytes: 'aGk=' });
  });
});

describe('events', () => {
  it('page-wide registrations hear every event, window registrations only those for their window', async () => {
    const native = fakeNative('pip');
    const pageWide: unknown[] = [];
    const windowOnly: unknown[] = [];
    await native.transport.listen('tray', (p) => pageWide.push(p), 'page');
    await native.transport.listen('tray', (p) => windowOnly.push(p), 'window');
    native.emit('tray', 'to-main', 'main');
    native.emit('tray', 'to-pip', 'pip');
    native.emit('tray', 'to-all');
    native.emit('other', 'ignored');
    await settle();
    expect(pageWide).toEqual(['to-main', 'to-pip', 'to-all']);
    expect(windowOnly).toEqual(['to-pip', 'to-all']);
  });

  it('a handler that throws costs neither the later handlers nor the wire listener', async () => {
    vi.useFakeTimers();
    try {
      let receive: (message: NativeMessage) => void = () => {};
      const transport = createTransport({ send: () => {}, subscribe: (r) => ((receive = r), () => {}) });
      const heard: unknown[] = [];
      await transport.listen('desktop-status', () => {
        throw new Error('handler failed');
      }, 'page');
      await transport.listen('desktop-status', (payload) => heard.push(payload), 'page');
      expect(() => receive({ kind: 'event', event: 'desktop-status', payload: 1, mine: true })).not.toThrow();
      expect(heard).toEqual([1]);
      expect(() => vi.runAllTimers()).toThrow('handler failed');
    } finally {
      vi.useRealTimers();
    }
  });

  it('the unlisten function removes the registration', async () => {
    const native = fakeNative();
    const heard = vi.fn();
    const unlisten = await native.transport.listen('desktop-status', heard, 'page');
    native.emit('desktop-status', 1);
    await settle();
    unlisten();
    native.emit('desktop-status', 2);
    await settle();
    expect(heard.mock.calls).toEqual([[1]]);
  });

  it('a page-to-page event is relayed to the window it names', async () => {
    const native = fakeNative('main');
    const heard = vi.fn();
    await native.transport.listen('navigate', heard, 'window');
    await native.transport.emitTo('main', 'navigate', '#/settings/desktop');
    await settle();
    expect(heard).toHaveBeenCalledWith('#/settings/desktop');
    expect(native.calls.at(-1)).toMatchObject({
      cmd: 'plugin:event|emit_to',
      args: { target: 'main', event: 'navigate', payload: '#/settings/desktop' },
    });
  });
});

describe('channels', () => {
  it('delivers in index order and releases only after the run reaches an early end marker', async () => {
    const native = fakeNative();
    const got: unknown[] = [];
    const channel = native.transport.channel((m) => got.push(m));
    const ref = channel.toJSON();
    native.send(ref, 0, 'a');
    native.send(ref, 2, 'c');
    native.send(ref, 1, 'b');
    native.end(ref, 4);
    await settle();
    expect(got).toEqual(['a', 'b', 'c']);
    native.send(ref, 3, 'd');
    await settle();
    expect(got).toEqual(['a', 'b', 'c', 'd']);
    native.send(ref, 4, 'after the end');
    await settle();
    expect(got).toEqual(['a', 'b', 'c', 'd']);
  });

  it('a handler that throws does not lose later messages', () => {
    vi.useFakeTimers();
    try {
      const got: number[] = [];
      const channel = new Channel<number>(
        1,
        (m) => {
          got.push(m);
          if (m === 0) throw new Error('handler failed');
        },
        () => {},
      );
      channel.take(1, 1);
      channel.take(0, 0);
      expect(got).toEqual([0, 1]);
      expect(() => vi.runAllTimers()).toThrow('handler failed');
    } finally {
      vi.useRealTimers();
    }
  });

  it('ignores a value it already delivered or holds', () => {
    const got: string[] = [];
    const channel = new Channel<string>(1, (m) => got.push(m), () => {});
    channel.take(1, 'b');
    channel.take(1, 'b again');
    channel.take(0, 'a');
    channel.take(0, 'a again');
    expect(got).toEqual(['a', 'b']);
  });
});

describe('the document wire', () => {
  it('carries calls and native messages as JSON text on the top document', async () => {
    const { documentWire } = await import('./transport');
    const target = new EventTarget() as unknown as Document;
    const sent: string[] = [];
    target.addEventListener('quillon:call', (e) => {
      const text = (e as CustomEvent<string>).detail;
      sent.push(text);
      const { id } = JSON.parse(text) as { id: number };
      const reply: NativeMessage = { kind: 'reply', id, ok: 'pong' };
      target.dispatchEvent(new CustomEvent('quillon:native', { detail: JSON.stringify(reply) }));
    });
    const transport = createTransport(documentWire(target));
    await expect(transport.invoke('ping', { a: 1 })).resolves.toBe('pong');
    expect(JSON.parse(sent[0] as string)).toMatchObject({ cmd: 'ping', args: { a: 1 } });
  });
});
