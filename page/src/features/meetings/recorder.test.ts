// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { fakeClient, refused } from '../../../tests/unit/fake-client';
import { toasts } from '../../../tests/unit/toast-record';
import { captureAdapter } from '../../bridge/capture';
import { idleRec, type RecState, type RecordingControls } from '../../domain/recording/slice';
import { fakeNative, Refusal } from '../../../tests/unit/fake-native';
import { makeNative } from '../../bridge/native';
import { resetRecordingWork } from '../../domain/recording/counters';
import { liveKey } from '../../domain/recording/live-hub';
import {
  HEARD, NO_NOTE_KEPT, START_FAILED, WHAT, elapsedMs, elapsedText, listening, makeRecorder, recorderDied, silenceMessage,
} from './recorder';

vi.mock('../../kit/toast', () => import('../../../tests/unit/toast-record'));

const ID = '11111111-1111-4111-8111-111111111111';
const T0 = 1_800_000_000_000;

beforeEach(() => {
  vi.useFakeTimers({ now: T0 });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  sessionStorage.clear();
});
afterEach(() => {
  toasts.length = 0;
  resetRecordingWork();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const chunkMessage = (index: number, last = false) => ({
  event: 'chunk',
  data: { index, startMs: index * 30_000, endMs: (index + 1) * 30_000, mediaType: 'audio/aac', base64: 'AAE=', last },
});

interface Held {
  kind: 'meeting' | 'voice_note';
  stopping: boolean;
  stopRequested?: boolean;
  flushed: number;
  paused?: boolean;
}

/** The desktop's recorder over the real wire, the service, and the recorder with its state. */
function rig(options: { held?: Held[]; refuseCapture?: string; firstId?: number; refuseClock?: string } = {}) {
  const native = fakeNative('main');
  const bridge = makeNative(native.transport, {
    userAgent: () => 'X11; Linux',
    notificationPermission: () => null,
    requestNotificationPermission: async () => 'denied',
  });
  const said: string[] = [];
  const channels = new Map<string, unknown>();
  let made = (options.firstId ?? 1) - 1;
  let running: string | null = null;
  native.handle('capture_start', (args) => {
    if (options.refuseCapture) throw new Refusal(options.refuseCapture);
    if (running) throw new Refusal('A recording is already running.');
    const id = `meeting-1-${++made}`;
    running = id;
    channels.set(id, args.onEvent);
    said.push(`start ${id}`);
    return { id, meters: true };
  });
  // A channel's values carry running numbers of their own, which the page delivers in order.
  const sent = new Map<string, number>();
  const lastIndex = new Map<string, number>();
  const sendChunk = (id: string, index: number, last = false) => {
    const n = sent.get(id) ?? 0;
    sent.set(id, n + 1);
    lastIndex.set(id, index + 1);
    native.send(channels.get(id), n, chunkMessage(index, last));
  };
  /** The desktop's recorder died: its failure comes on the channel. */
  const sendFailed = (id: string, message: string) => {
    const n = sent.get(id) ?? 0;
    sent.set(id, n + 1);
    native.send(channels.get(id), n, { event: 'failed', data: { message } });
  };
  native.handle('capture_stop', ({ id }) => {
    said.push(`stop ${String(id)}`);
    setTimeout(() => sendChunk(String(id), lastIndex.get(String(id)) ?? 0, true), 0);
    return null;
  });
  native.handle('capture_handed_over', ({ id, delivered }) => {
    said.push(`handed over ${String(id)} ${String(delivered)}`);
    if (delivered && running === id) running = null;
    return null;
  });
  const clocks: unknown[] = [];
  native.handle('recording_clock', ({ clock }) => {
    clocks.push(clock);
    if (options.refuseClock) throw new Refusal(options.refuseClock);
    return null;
  });
  native.handle('capture_ack', ({ index }) => (said.push(`ack ${String(index)}`), null));
  native.handle('capture_pause', () => (said.push('pause'), null));
  native.handle('capture_resume', () => (said.push('resume'), null));
  const held = options.held ?? [];
  const clockOf = (item: Held) => ({
    recordingId: item.kind === 'meeting' ? ID : null, kind: item.kind, cortelId: 'c-1', startedAtMs: T0 - 60_000, pausedMs: 5_000,
    pausedSinceMs: item.paused ? T0 - 1_000 : null,
  });
  native.handle('recording_state', () => ({
    captures: held.map((item, n) => ({ id: `held-${n}`, kind: item.kind, clock: clockOf(item), stopping: item.stopping, stopRequested: item.stopRequested ?? false })),
  }));
  native.handle('capture_attach', ({ id, onEvent }) => {
    const n = Number(String(id).slice(5));
    const item = held[n]!;
    channels.set(String(id), onEvent);
    return {
      id, kind: item.kind, recordingId: clockOf(item).recordingId, nextIndex: item.flushed, flushed: item.flushed, clock: clockOf(item),
      stopRequested: item.stopRequested ?? false, stopping: item.stopping, meters: true,
    };
  });

  const fake = fakeClient();
  let startRefusal: Error | null = null;
  fake.answer('startRecording', () => {
    if (startRefusal) throw startRefusal;
    return {
      recording: { id: ID, status: 'recording' },
      hoursLeft: 10, transcriptionWaits: false, notice: { chat: 'Quillon takes notes.', spoken: 'This is recorded.' },
    };
  });
  fake.answer('uploadRecordingChunk', ({ params }) => {
    said.push(`upload ${String(params!.seq)}`);
    return { received: 1, bytes: 2 };
  });
  fake.answer('stopRecording', () => {
    said.push('service stop');
    return { recording: { id: ID, status: 'transcribing' } };
  });
  fake.answer('getRecording', () => ({ recording: { id: ID, status: 'failed', durationS: 60, message: '' } }));

  let rec: RecState = { ...idleRec, phase: 'asking' };
  const controls: { current: RecordingControls | null } = { current: null };
  const live: string[] = [];
  const recorder = makeRecorder({
    client: fake.client,
    capture: captureAdapter(bridge),
    cortelId: () => 'c-1',
    rec: () => rec,
    setRec: (change) => void (rec = change(rec)),
    controls,
    live: {
      expectLive: () => void live.push('expect'),
      liveFrame: () => void live.push('frame'),
      startLive: (id, resume) => void live.push(`start ${id}${resume ? ' resume' : ''}`),
      cancelLive: () => void live.push('cancel'),
      stopLive: async () => void live.push('stop'),
    },
    liveAvailable: true,
    reports: {
      clearBar: () => void (rec = idleRec),
      progress: () => {},
      addLiveNote: () => {},
      otherOpen: () => false,
      viewPresent: () => true,
      go: () => {},
    },
    notify: (text, error) => void toasts.push({ kind: error ? 'error' : 'message', message: text }),
    toAskBox: (text) => void live.push(`ask ${text}`),
  });
  return {
    recorder, said, clocks, live, controls, fake, sendChunk, sendFailed,
    rec: () => rec,
    refuseStart: (error: Error | null) => void (startRefusal = error),
  };
}

const shown = () => toasts.map((t) => t.message);

/** Lets time pass until the promise settles: following a meeting into notes waits on timers. */
async function settled<T>(promise: Promise<T>): Promise<T> {
  let done = false;
  promise.then(() => (done = true), () => (done = true));
  for (let n = 0; n < 300 && !done; n++) await vi.advanceTimersByTimeAsync(1_000);
  return promise;
}

describe('starting a meeting', () => {
  test('the capture refused: live text is cancelled, the sentence shows and the sheet stays', async () => {
    const r = rig({ refuseCapture: 'Quillon may not use the microphone.' });
    expect(await r.recorder.start({ projectId: null, live: true })).toBe(false);
    expect(r.rec().phase).toBe('asking');
    expect(r.live).toEqual(['expect', 'cancel']);
    expect(shown()).toEqual(['Quillon may not use the microphone.']);
  });

  test.each([
    { name: 'a network failure', error: new TypeError('Failed to fetch'), sentence: START_FAILED },
    { name: 'a refusal', error: refused(403, 'startRecording', 'no', 'Recording is off for this cortel.'), sentence: 'Recording is off for this cortel.' },
  ])('the service failed with $name: the capture stops and goes, the sheet stays, and a new start works', async ({ error, sentence }) => {
    const r = rig();
    r.refuseStart(error);
    const first = r.recorder.start({ projectId: null, live: false });
    await vi.advanceTimersByTimeAsync(10);
    expect(await first).toBe(false);
    expect(r.said).toEqual(['start meeting-1-1', 'stop meeting-1-1', 'handed over meeting-1-1 true']);
    expect(r.rec().phase).toBe('asking');
    expect(shown()).toEqual([sentence]);
    r.refuseStart(null);
    expect(await r.recorder.start({ projectId: null, live: false })).toBe(true);
    expect(r.rec()).toMatchObject({ phase: 'on', recordingId: ID });
  });

  test('chunks that came before the service named the recording go first, under their own numbers', async () => {
    const r = rig();
    let answer!: () => void;
    const answered = new Promise<void>((resolve) => (answer = resolve));
    r.fake.answer('startRecording', async () => {
      await answered;
      return { recording: { id: ID }, hoursLeft: 10, transcriptionWaits: false, notice: { chat: 'Notes are taken.', spoken: '' } };
    });
    const started = r.recorder.start({ projectId: 'p-1', live: true });
    await vi.advanceTimersByTimeAsync(0);
    r.sendChunk('meeting-1-1', 0);
    r.sendChunk('meeting-1-1', 1);
    await vi.advanceTimersByTimeAsync(0);
    expect(r.said.filter((line) => line.startsWith('upload'))).toEqual([]);
    answer();
    await started;
    r.sendChunk('meeting-1-1', 2);
    await vi.advanceTimersByTimeAsync(0);
    expect(r.said.filter((line) => line.startsWith('upload') || line.startsWith('ack'))).toEqual([
      'upload 0', 'upload 1', 'ack 0', 'ack 1', 'upload 2', 'ack 2',
    ]);
    expect(r.fake.named('startRecording')[0]!.args.body).toEqual({ surface: 'desktop', consent: true, noticeSent: false, projectId: 'p-1' });
    expect(r.rec()).toMatchObject({ phase: 'on', consent: true, notice: 'Notes are taken.', what: WHAT, startedAt: T0 });
    expect(r.live).toEqual(['expect', `start ${ID}`]);
    expect(sessionStorage.getItem(liveKey(ID))).toBe('1');
    expect(r.clocks).toEqual([{ recordingId: ID, kind: 'meeting', cortelId: 'c-1', startedAtMs: T0, pausedMs: 0, pausedSinceMs: null }]);
  });

  test('a note of the meeting the desktop refuses while it records is said, and the recording goes on', async () => {
    const r = rig({ refuseClock: 'The disk is full.' });
    expect(await r.recorder.start({ projectId: null, live: false })).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(shown()).toEqual([NO_NOTE_KEPT]);
    expect(r.rec()).toMatchObject({ phase: 'on', recordingId: ID });
    r.sendChunk('meeting-1-1', 0);
    await vi.advanceTimersByTimeAsync(0);
    expect(r.said.filter((line) => line.startsWith('upload') || line.startsWith('ack'))).toEqual(['upload 0', 'ack 0']);
  });
});

test('a pause of 90 s is left out of the clock and the time', async () => {
  const r = rig();
  await r.recorder.start({ projectId: null, live: false });
  await vi.advanceTimersByTimeAsync(60_000);
  await r.recorder.pause();
  await vi.advanceTimersByTimeAsync(90_000);
  expect(elapsedText(elapsedMs(r.rec(), Date.now()))).toBe('01:00');
  await r.controls.current!.resume!();
  await r.recorder.resume();
  await vi.advanceTimersByTimeAsync(15_000);
  expect(r.clocks.slice(1)).toEqual([
    expect.objectContaining({ pausedMs: 0, pausedSinceMs: T0 + 60_000 }),
    expect.objectContaining({ pausedMs: 90_000, pausedSinceMs: null }),
  ]);
  expect(r.said.filter((line) => line === 'pause' || line === 'resume')).toEqual(['pause', 'resume']);
  expect(elapsedText(elapsedMs(r.rec(), Date.now()))).toBe('01:15');
});

test('stop: the capture ends, the bar turns to notes, live text stops and the meeting is finished', async () => {
  const r = rig();
  await r.recorder.start({ projectId: null, live: true });
  const stopping = r.recorder.stop();
  await vi.advanceTimersByTimeAsync(10);
  expect(r.controls.current).toBeNull();
  await settled(stopping);
  expect(r.live).toContain('stop');
  expect(sessionStorage.getItem(liveKey(ID))).toBe('stopped');
  expect(r.said).toContain('service stop');
  expect(r.said).toContain(`handed over meeting-1-1 true`);
});

describe('the recorder dies', () => {
  const DIED = 'Quillon’s recorder stopped unexpectedly.';
  // Each its own recording id: the page shows a recording's failure once.
  test.each([
    { when: 'while recording', beforeAnswer: false, id: 'meeting-1-101' },
    { when: 'before the service answered the start', beforeAnswer: true, id: 'meeting-1-102' },
    // The desktop can't note the meeting any more: that is no news once the recording has ended.
    { when: 'before the answer, and its note is refused', beforeAnswer: true, id: 'meeting-1-103', refuseClock: 'Nothing is recording.' },
  ])('$when: the recording ends at once, what came is saved, and the notice says from when audio is missing', async ({ beforeAnswer, id, refuseClock }) => {
    const r = rig({ firstId: Number(id.slice(10)), ...(refuseClock ? { refuseClock } : {}) });
    let answer!: () => void;
    const answered = new Promise<void>((resolve) => (answer = resolve));
    r.fake.answer('startRecording', async () => {
      if (beforeAnswer) await answered;
      return { recording: { id: ID }, hoursLeft: 10, transcriptionWaits: false, notice: { chat: 'Notes are taken.', spoken: '' } };
    });
    const started = r.recorder.start({ projectId: null, live: false });
    await vi.advanceTimersByTimeAsync(40_000);
    r.sendChunk(id, 0);
    r.sendFailed(id, DIED);
    await vi.advanceTimersByTimeAsync(0);
    answer();
    await started;
    await vi.advanceTimersByTimeAsync(0);
    expect(r.controls.current).toBeNull();
    expect(r.rec().phase).not.toBe('on');
    expect(shown()).toEqual([recorderDied(DIED, T0 + 40_000)]);
    expect(r.clocks).toMatchObject([{ recordingId: ID }]);
    expect(shown()[0]).toMatch(/ended at \d\d:\d\d: .* nothing after \d\d:\d\d was recorded\.$/);
    await settled(new Promise((resolve) => setTimeout(resolve, 5_000)));
    expect(r.said.filter((line) => !line.startsWith('start'))).toEqual(['upload 0', 'ack 0', 'service stop', `handed over ${id} true`]);
  });
});

describe('after a reload', () => {
  test('a stopping meeting of which 4 of 5 kept parts come is handed over with those after 30 s', async () => {
    const r = rig({ held: [{ kind: 'meeting', stopping: true, flushed: 5 }] });
    const picked = r.recorder.pickUp();
    await vi.advanceTimersByTimeAsync(0);
    for (let index = 0; index < 4; index++) r.sendChunk('held-0', index);
    await vi.advanceTimersByTimeAsync(29_000);
    expect(r.said).not.toContain('service stop');
    expect(r.rec()).toMatchObject({ phase: 'processing', recordingId: ID, startedAt: T0 - 60_000, pausedMs: 5_000 });
    await settled(picked);
    expect(r.said.filter((line) => line.startsWith('upload'))).toEqual(['upload 0', 'upload 1', 'upload 2', 'upload 3']);
    expect(r.said).toContain('service stop');
    expect(console.error).toHaveBeenCalledWith(
      `Only 4 of the 5 parts of the meeting ${ID} that the desktop kept came: handing it over with those`,
    );
  });

  test('a meeting still recording takes the bar, paused as its clock says, and resumes live text', async () => {
    sessionStorage.setItem(liveKey(ID), '1');
    const r = rig({ held: [{ kind: 'meeting', stopping: false, flushed: 0, paused: true }] });
    await r.recorder.pickUp();
    expect(r.rec()).toMatchObject({ phase: 'on', paused: true, pauseStarted: T0 - 1_000, consent: false });
    expect(r.controls.current?.recordingId).toBe(ID);
    expect(r.live).toEqual([`start ${ID} resume`]);
  });

  test('a Stop pressed in the tray while the page was away stops the meeting now', async () => {
    const r = rig({ held: [{ kind: 'meeting', stopping: false, stopRequested: true, flushed: 0 }] });
    await settled(r.recorder.pickUp());
    expect(r.said).toContain('stop held-0');
    expect(r.said).toContain('service stop');
    expect(r.controls.current).toBeNull();
  });
});

describe('the level and the silence warning', () => {
  const quiet = 0;
  test.each([
    { name: '8 s of silence', blip: null, silentAt: 8_000 },
    { name: 'a blip at −50 dB', blip: HEARD, silentAt: null },
    { name: 'a blip just under −50 dB', blip: HEARD * 0.9, silentAt: 8_000 },
  ])('$name', ({ blip, silentAt }) => {
    const follow = listening();
    let firstSilent: number | null = null;
    for (let elapsed = 0; elapsed <= 12_000; elapsed += 100) {
      const level = elapsed === 3_000 && blip !== null ? blip : quiet;
      if (follow(level, elapsed).silent && firstSilent === null) firstSilent = elapsed;
    }
    expect(firstSilent).toBe(silentAt);
  });

  test.each([
    [0, 0], [1, 1], [0.001, 0], [0.1, 2 / 3], [2, 1],
  ])('level %d shows the meter at %d', (level, meter) => {
    expect(listening()(level, 0).meter).toBeCloseTo(meter);
  });

  test('the silence message on Linux names this computer’s sound settings', () => {
    expect(silenceMessage('linux')).toContain('this computer’s sound settings');
    expect(silenceMessage('linux')).not.toContain('System Settings');
  });

  test.each([
    [0, '00:00'], [75 * 60_000 + 3_000, '75:03'], [9_999, '00:09'],
  ])('%d ms reads %s', (ms, text) => {
    expect(elapsedText(ms)).toBe(text);
  });
});
