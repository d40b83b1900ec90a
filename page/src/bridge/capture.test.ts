import { afterEach, expect, test, vi } from 'vitest';
import { fakeNative, Refusal } from '../../tests/unit/fake-native';
import { DISK_ADVICE, DISK_BACK, DISK_FULL, captureAdapter, memoryOnly } from './capture';
import { makeNative } from './native';
import type { CaptureChunk } from './host';
import type { CaptureInfo, Clock } from './records';
import { onScreen, toasts } from '../../tests/unit/toast-record';

vi.mock('../kit/toast', () => import('../../tests/unit/toast-record'));

afterEach(() => {
  toasts.length = 0;
  onScreen.clear();
});
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function rig() {
  const native = fakeNative('main');
  const bridge = makeNative(native.transport, {
    userAgent: () => 'Mozilla/5.0 (X11; Linux x86_64)',
    notificationPermission: () => null,
    requestNotificationPermission: async () => 'denied',
  });
  for (const cmd of ['capture_stop', 'capture_pause', 'capture_resume', 'capture_ack', 'capture_handed_over', 'recording_clock']) {
    native.handle(cmd, () => null);
  }
  return { native, capture: captureAdapter(bridge) };
}

const clock = (cortelId: string, kind: Clock['kind'] = 'meeting'): Clock => ({
  recordingId: 'r-1',
  kind,
  cortelId,
  startedAtMs: 1000,
  pausedMs: 0,
  pausedSinceMs: null,
});
const chunk = (index: number, last = false) => ({
  event: 'chunk',
  data: { index, startMs: index * 30000, endMs: (index + 1) * 30000, mediaType: 'audio/mp4', base64: 'AAEC', last },
});

test('a failed message shows one toast and lets a later stop end without a last chunk', async () => {
  const { native, capture } = rig();
  let channel: unknown;
  native.handle('capture_start', (args) => {
    channel = args.onEvent;
    return { id: 'c-1', meters: true };
  });
  const chunks: CaptureChunk[] = [];
  const session = await capture.start('meeting', (c) => chunks.push(c));
  native.send(channel, 0, chunk(0));
  native.send(channel, 1, { event: 'level', data: { mic: 0.2, system: 0.7 } });
  native.send(channel, 2, { event: 'warning', data: { message: 'The computer’s sound is not heard.' } });
  native.send(channel, 3, { event: 'failed', data: { message: 'The microphone went away.' } });
  native.send(channel, 4, { event: 'failed', data: { message: 'The microphone went away.' } });
  await session.stop();
  expect(chunks).toEqual([chunk(0).data]);
  expect(session.level!()).toBe(0.7);
  expect(toasts).toEqual([
    { kind: 'message', message: 'The computer’s sound is not heard.' },
    { kind: 'error', message: 'The microphone went away.' },
  ]);
  expect(native.calls.map((call) => call.cmd)).toContain('capture_stop');
});

test('a refused start throws the desktop’s sentence with the record as its cause; live is only exactly true', async () => {
  const { native, capture } = rig();
  const refusal = { kind: 'denied', message: 'Quillon may not use the microphone.' };
  native.handle('capture_start', (args) => {
    if (args.live === true) throw new Refusal(refusal);
    return { id: 'c-2', meters: false };
  });
  await expect(capture.start('meeting', () => {}, { live: true })).rejects.toMatchObject({
    message: 'Quillon may not use the microphone.',
    cause: refusal,
  });
  const session = await capture.start('meeting', () => {}, { live: 'yes' as unknown as boolean });
  expect(session.level).toBeUndefined();
  expect(native.calls.filter((call) => call.cmd === 'capture_start').map((call) => ('args' in call ? call.args.live : null))).toEqual([
    true,
    false,
  ]);
});

test('held counts only captures with a clock, of that kind and that cortel', async () => {
  const { native, capture } = rig();
  let captures: CaptureInfo[] = [{ id: 'v', kind: 'voice_note', clock: null, stopping: false, stopRequested: false }];
  native.handle('recording_state', () => ({ captures }));
  expect(await capture.held('voice_note')).toBe(false);
  captures = [{ ...captures[0]!, clock: clock('k-1', 'voice_note') }];
  expect(await capture.held('voice_note')).toBe(true);
  expect(await capture.held('voice_note', 'k-1')).toBe(true);
  expect(await capture.held('voice_note', 'k-2')).toBe(false);
  expect(await capture.held('meeting')).toBe(false);
});

test('attach skips other cortels, captures without a clock and null answers; re-sent chunks keep their index', async () => {
  const { native, capture } = rig();
  const info = (id: string, c: Clock | null): CaptureInfo => ({ id, kind: 'meeting', clock: c, stopping: false, stopRequested: false });
  native.handle('recording_state', () => ({
    captures: [info('a', clock('k-1')), info('b', clock('k-2')), info('c', null), info('d', clock('k-1')), info('e', clock('k-1'))],
  }));
  native.handle('capture_attach', (args) => {
    if (args.id === 'd') return null;
    if (args.id === 'a') native.send(args.onEvent, 0, chunk(3));
    if (args.id === 'e') {
      native.send(args.onEvent, 0, chunk(7));
      native.send(args.onEvent, 1, { event: 'failed', data: { message: 'The recording stopped when Quillon closed.' } });
    }
    const stopping = args.id === 'e';
    return {
      id: args.id, kind: 'meeting', recordingId: 'r-1', nextIndex: 4, flushed: 1, clock: clock('k-1'),
      stopRequested: false, stopping, meters: false,
    };
  });
  const heard: [number, string][] = [];
  const attached = await capture.attach('k-1', (c, id) => heard.push([c.index, id]));
  await settle();
  expect(attached.map((item) => [item.id, item.flushed, item.stopping])).toEqual([
    ['a', 1, false],
    ['e', 1, true],
  ]);
  expect(heard).toEqual([
    [3, 'a'],
    [7, 'e'],
  ]);
  expect(native.calls.filter((call) => call.cmd === 'capture_attach').map((call) => ('args' in call ? call.args.id : null))).toEqual([
    'a',
    'd',
    'e',
  ]);
  // The recording that no longer runs ends its stop at once; its held failure is shown once.
  await attached[1]!.session.stop();
  expect(toasts).toEqual([{ kind: 'error', message: 'The recording stopped when Quillon closed.' }]);
  await capture.attach('k-1', () => {});
  await settle();
  expect(toasts).toHaveLength(1);
});

test('the disk warning stays on screen while the disk refuses parts, says what to do and which parts are only in memory', async () => {
  const { native, capture } = rig();
  let channel: unknown;
  native.handle('capture_start', (args) => {
    channel = args.onEvent;
    return { id: 'c-9', meters: true };
  });
  const session = await capture.start('meeting', () => {});
  const warning = () => onScreen.get('disk-c-9');
  let n = 0;
  const say = (message: unknown) => native.send(channel, n++, message);
  say({ event: 'warning', data: { message: DISK_FULL } });
  await settle();
  expect(warning()).toEqual({ message: `${DISK_FULL} ${DISK_ADVICE}`, duration: Infinity });
  // Parts 0 and 1 came while the disk was full; part 0 reached the service, part 1 did not.
  say(chunk(0));
  say(chunk(1));
  await settle();
  await session.ack(0);
  expect(warning()?.message).toBe(`${DISK_FULL} ${DISK_ADVICE} ${memoryOnly(1)}`);
  say({ event: 'warning', data: { message: DISK_BACK } });
  await settle();
  expect(warning()?.message).toBe(`${DISK_BACK} ${memoryOnly(1)}`);
  await session.ack(1);
  expect(warning()).toBeUndefined();
  say({ event: 'warning', data: { message: DISK_FULL } });
  await settle();
  expect(warning()).toBeDefined();
  await session.handedOver(true);
  expect(warning()).toBeUndefined();
});
