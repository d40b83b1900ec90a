// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { ApiError } from '../../api/client';
import { fakeClient, refused } from '../../../tests/unit/fake-client';
import { ALREADY_ON, LIVE_OFF, mergeLine, startLiveClient, type LiveView } from './live-client';
import { liveTextHub } from './live-hub';
import { SOCKET_OPEN, audioMs, speechAddress, type SpeechSocket } from './speech-socket';

const ID = '11111111-1111-4111-8111-111111111111';
/** 100 ms of 16 kHz 16-bit mono silence. */
const PIECE = `${'A'.repeat(4267)}=`;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** A socket the test plays the service's side of. */
class ScriptedSocket implements SpeechSocket {
  readyState = 0;
  sent: Record<string, unknown>[] = [];
  onopen: SpeechSocket['onopen'] = null;
  onmessage: SpeechSocket['onmessage'] = null;
  onerror: SpeechSocket['onerror'] = null;
  onclose: SpeechSocket['onclose'] = null;
  constructor(readonly address: string) {}
  open() {
    this.readyState = SOCKET_OPEN;
    this.onopen?.({});
  }
  say(message: unknown) {
    this.onmessage?.({ data: typeof message === 'string' ? message : JSON.stringify(message) });
  }
  send(text: string) {
    this.sent.push(JSON.parse(text) as Record<string, unknown>);
  }
  close() {
    if (this.readyState === 3) return;
    this.readyState = 3;
    queueMicrotask(() => this.onclose?.({}));
  }
  /** Audio start times this socket was sent, in order. */
  audio(): number[] {
    return this.sent.flatMap((message) => (message.event === 'audio_input' ? [message.startMs as number] : []));
  }
}

/** A socket maker whose sockets open and say "ready" at once, and the sockets it made. */
function readySockets() {
  const sockets: ScriptedSocket[] = [];
  const make = (address: string) => {
    const made = new ScriptedSocket(address);
    sockets.push(made);
    queueMicrotask(() => {
      made.open();
      made.say({ event: 'ready' });
    });
    return made;
  };
  return { sockets, make };
}

interface RigOptions {
  resume?: boolean;
  /** The refusal of ticket request `n` (from 0), or nothing to hand out a ticket. */
  refuse?: (n: number) => Error | null;
  live?: () => unknown;
}

function rig(options: RigOptions = {}) {
  const fake = fakeClient();
  const tickets: { at: number; body: unknown }[] = [];
  fake.answer('recordingLiveTicket', ({ body }) => {
    const refusal = options.refuse?.(tickets.length) ?? null;
    tickets.push({ at: Date.now(), body });
    if (refusal) throw refusal;
    return { ticket: 't', expiresAt: '2026-12-16T10:00:30Z', url: `wss://speech.example/live?ticket=${tickets.length}` };
  });
  fake.answer('getSession', () => ({}));
  fake.answer('recordingLive', options.live ?? (() => ({ available: true, complete: true, truncated: false, lines: [] })));
  const { sockets, make: socket } = readySockets();
  const views: LiveView[] = [];
  const client = startLiveClient({
    client: fake.client, recordingId: ID, resume: options.resume ?? false, incomplete: false,
    onView: (view) => void views.push(view), socket,
  });
  let audio = 0;
  /** Audio as the capture makes it: a frame each 100 ms of wall time (or all at once). */
  async function speak(ms: number, pace = true) {
    for (let spoken = 0; spoken < ms; spoken += 100) {
      if (pace) await vi.advanceTimersByTimeAsync(100);
      client.frame({ startMs: audio, base64: PIECE });
      audio += 100;
    }
    await vi.advanceTimersByTimeAsync(0);
  }
  return { fake, tickets, sockets, views, client, speak, view: () => views.at(-1)! };
}

test('a 100 ms frame of 16 kHz 16-bit audio lasts 100 ms', () => {
  expect(audioMs(PIECE)).toBe(100);
});

test.each([
  { url: 'wss://speech.example/live?ticket=a', query: { lang: 'en' }, address: 'wss://speech.example/live?ticket=a&lang=en' },
  { url: 'ws://127.0.0.1:9/live', query: {} as Record<string, string>, address: 'ws://127.0.0.1:9/live' },
])('the socket opens on the ticket address $url with the caller’s query', ({ url, query, address }) => {
  expect(speechAddress(url, query)).toBe(address);
});

test('the first message hands in the ticket', async () => {
  const r = rig();
  await r.speak(100);
  expect(r.sockets[0]!.sent[0]).toEqual({ ticket: 't', language: 'auto', mode: 'transcribe' });
});

test('an address that is not a WebSocket is never opened', () => {
  expect(() => speechAddress('https://speech.example/live')).toThrow(/not a WebSocket/);
});

test('a 3-minute meeting takes a new ticket each 45 s; only the first is first; every frame is sent once', async () => {
  const r = rig();
  await r.speak(180_000);
  expect(r.tickets.length).toBeGreaterThanOrEqual(4);
  expect(r.tickets.map((t) => t.at - r.tickets[0]!.at).slice(1, 4)).toEqual([45_000, 90_000, 135_000].map((at) => expect.closeTo(at, -3)));
  expect(r.tickets[0]!.body).toEqual({ first: true, rotation: false });
  for (const later of r.tickets.slice(1)) expect(later.body).toEqual({ first: false, rotation: true });
  const sent = r.sockets.flatMap((socket) => socket.audio());
  expect(sent).toEqual(Array.from({ length: 1800 }, (_, n) => n * 100));
  for (const replaced of r.sockets.slice(0, -1)) expect(replaced.sent.at(-1)).toEqual({ event: 'end' });
});

test('a socket lost 20 s after ready reopens at once and sends the last 4 s again before new audio', async () => {
  const r = rig();
  await r.speak(20_000);
  r.sockets[0]!.close();
  await vi.advanceTimersByTimeAsync(0);
  expect(r.tickets).toHaveLength(2);
  expect(r.tickets[1]!.body).toEqual({ first: false, rotation: false });
  await r.speak(1_000);
  const again = r.sockets[1]!.audio();
  expect(again.slice(0, 41)).toEqual(Array.from({ length: 41 }, (_, n) => 15_900 + n * 100));
  expect(again.slice(41)).toEqual(Array.from({ length: 10 }, (_, n) => 20_000 + n * 100));
});

test('a socket lost 3 s after ready three times running waits 1 s, 2 s, then 4 s', async () => {
  const r = rig();
  await vi.advanceTimersByTimeAsync(0);
  const waits: number[] = [];
  for (let n = 0; n < 3; n++) {
    await vi.advanceTimersByTimeAsync(3_000);
    const lost = Date.now();
    r.sockets.at(-1)!.close();
    const asked = r.tickets.length;
    await vi.advanceTimersByTimeAsync(0);
    expect(r.view().retrying).toBe(true);
    for (let waited = 0; waited < 60_000 && r.tickets.length === asked; waited += 100) await vi.advanceTimersByTimeAsync(100);
    waits.push(r.tickets.at(-1)!.at - lost);
    await vi.advanceTimersByTimeAsync(0);
    expect(r.view().retrying).toBe(false);
  }
  expect(waits).toEqual([1_000, 2_000, 4_000]);
});

test.each([
  { name: '404', error: refused(404, 'recordingLiveTicket'), ended: LIVE_OFF },
  { name: 'a refusal with a sentence', error: refused(403, 'recordingLiveTicket', 'no', 'Live text needs a newer plan.'), ended: 'Live text needs a newer plan.' },
])('a ticket refused with $name ends live text and asks for no more', async ({ error, ended }) => {
  const r = rig({ refuse: () => error });
  await r.speak(60_000);
  expect(r.tickets).toHaveLength(1);
  expect(r.view()).toMatchObject({ ended, complete: false, retrying: false });
  expect(r.sockets).toEqual([]);
});

describe('a ticket refused with 429 and retryAfterSeconds 7', () => {
  const limited = () => new ApiError(429, 'recordingLiveTicket', { error: 'rate_limited', message: 'Slow down.', retryAfterSeconds: 7 });
  test.each([
    { name: 'is asked again after 7 s', pace: true, after: 7_000 },
    { name: 'is asked again once 7 s of audio came, earlier', pace: false, after: 0 },
  ])('$name', async ({ pace, after }) => {
    const r = rig({ refuse: (n) => (n === 0 ? limited() : null) });
    await vi.advanceTimersByTimeAsync(0);
    expect(r.view().retrying).toBe(true);
    if (pace) await vi.advanceTimersByTimeAsync(7_000);
    else await r.speak(7_000, false);
    expect(r.tickets).toHaveLength(2);
    expect(r.tickets[1]!.at - r.tickets[0]!.at).toBe(after);
  });
});

test('a 401 renews the session once and asks for the ticket again', async () => {
  const r = rig({ refuse: (n) => (n === 0 ? refused(401, 'recordingLiveTicket') : null) });
  await r.speak(1_000);
  expect(r.fake.named('getSession')).toHaveLength(1);
  expect(r.sockets[0]!.audio()).toHaveLength(10);
});

test('the socket saying live text is on for another meeting ends it with that sentence', async () => {
  const r = rig();
  await r.speak(1_000);
  r.sockets[0]!.say({ event: 'error', message: ALREADY_ON });
  await r.speak(60_000);
  expect(r.view()).toMatchObject({ ended: ALREADY_ON, error: ALREADY_ON, complete: false });
  expect(r.tickets).toHaveLength(1);
  expect(r.sockets[0]!.sent.at(-1)).toEqual({ event: 'end' });
});

test('partial and final lines show; a final line held already is left out; odd messages go to the console', async () => {
  const r = rig();
  await r.speak(1_000);
  const socket = r.sockets[0]!;
  socket.say({ event: 'transcript.partial', text: 'hello', language: 'en' });
  expect(r.view().partial).toBe('hello');
  const line = { event: 'transcript.final', startMs: 0, endMs: 900, text: 'Hello there.', language: 'en' };
  socket.say(line);
  socket.say(line);
  socket.say('not json');
  expect(r.view()).toMatchObject({ partial: '', lines: [{ startMs: 0, endMs: 900, text: 'Hello there.', language: 'en' }] });
  expect(console.error).toHaveBeenCalledWith('Live text sent something the page did not understand');
});

test('final lines are kept in order of their end', () => {
  const at = (startMs: number, endMs: number) => ({ startMs, endMs, text: `${startMs}`, language: null });
  expect(mergeLine([at(0, 1000), at(2000, 3000)], at(1000, 2000)).map((l) => l.endMs)).toEqual([1000, 2000, 3000]);
  expect(mergeLine([at(0, 1000)], at(5000, 6000)).map((l) => l.endMs)).toEqual([1000, 6000]);
});

test('stop sends what waits, ends every take and waits for them to close', async () => {
  const r = rig();
  await r.speak(2_000);
  let done = false;
  void r.client.stop().then(() => (done = true));
  await vi.advanceTimersByTimeAsync(0);
  expect(r.sockets[0]!.sent.at(-1)).toEqual({ event: 'end' });
  expect(done).toBe(false);
  await vi.advanceTimersByTimeAsync(4_000);
  expect(done).toBe(true);
});

test('read back after a reload: the lines the service holds show, and the first ticket is not first', async () => {
  const r = rig({
    resume: true,
    live: () => ({
      available: true, complete: false, truncated: false, lines: [{ startMs: 0, endMs: 900, text: 'Before the reload.', language: null }],
    }),
  });
  await vi.advanceTimersByTimeAsync(0);
  expect(r.view()).toMatchObject({ complete: false, lines: [{ text: 'Before the reload.' }] });
  expect(r.tickets[0]!.body).toEqual({ first: false, rotation: false });
});

describe('the window’s live text', () => {
  function hub() {
    const fake = fakeClient();
    fake.answer('recordingLiveTicket', () => ({ ticket: 't', expiresAt: '2026-12-16T10:00:30Z', url: 'wss://speech.example/live' }));
    fake.answer('recordingLive', () => ({ available: true, complete: true, truncated: false, lines: [] }));
    const { sockets, make } = readySockets();
    let cortel = 'c-1';
    const made = liveTextHub(fake.client, () => cortel, make);
    return { made, sockets, switchTo: (id: string) => (cortel = id) };
  }

  test('12 s of audio before the recording had an id: the first 2 s are dropped and the view says something is missing', async () => {
    const { made, sockets } = hub();
    made.expectLive();
    for (let at = 0; at < 12_000; at += 100) made.liveFrame({ startMs: at, base64: PIECE });
    made.startLive(ID);
    expect(made.live.get()).toMatchObject({ recordingId: ID, stopped: false, view: { complete: false } });
    await vi.advanceTimersByTimeAsync(0);
    expect(sockets[0]!.audio()[0]).toBe(2_000);
  });

  test('frames before expectLive are not kept; a stop marks the state stopped; the note clears it', async () => {
    const { made } = hub();
    made.liveFrame({ startMs: 0, base64: PIECE });
    made.startLive(ID);
    expect(made.live.get()?.view.complete).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    const stopped = made.stopLive();
    expect(made.live.get()?.stopped).toBe(true);
    await vi.advanceTimersByTimeAsync(5_000);
    await stopped;
    made.noteArrived(ID);
    expect(made.live.get()).toBeNull();
  });

  test('another cortel ends the live text of this one', () => {
    const { made, switchTo } = hub();
    made.startLive(ID);
    made.cortelIs('c-1');
    expect(made.live.get()).not.toBeNull();
    switchTo('c-2');
    made.cortelIs('c-2');
    expect(made.live.get()).toBeNull();
  });
});
