// @vitest-environment happy-dom
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { fakeClient, refused } from '../../../tests/unit/fake-client';
import { fakeNative } from '../../../tests/unit/fake-native';
import { captureAdapter } from '../../bridge/capture';
import { makeNative } from '../../bridge/native';
import type { CaptureChunk, CaptureSession } from '../../bridge/host';
import { meetingUploadsRunning, resetRecordingWork } from './counters';
import {
  collector, finishHeldVoiceNote, pickUpHeldVoiceNotes, readVoiceNoteLater, restartNotice, transcribe,
} from './voice-note';

vi.mock('../../kit/toast', () => import('../../../tests/unit/toast-record'));

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  resetRecordingWork();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const piece = (index: number, base64: string, mediaType = 'audio/mp4', last = false): CaptureChunk => ({
  index, mediaType, base64, last,
});

test.each([
  { chunks: [piece(0, 'AAE=', 'audio/aac'), piece(1, 'Ag==', 'audio/aac')], fileName: 'voice.aac', mimeType: 'audio/aac', content: 'AAEC' },
  { chunks: [piece(0, 'AAEC')], fileName: 'voice.m4a', mimeType: 'audio/mp4', content: 'AAEC' },
  { chunks: [], fileName: 'voice.m4a', mimeType: 'audio/mp4', content: '' },
])('a voice note of $mimeType is sent as $fileName, its chunks joined', async ({ chunks, fileName, mimeType, content }) => {
  const fake = fakeClient();
  fake.answer('transcribeVoice', () => ({ text: '  hello there \n', durationMs: 900 }));
  expect(await transcribe(chunks, fake.client)).toBe('hello there');
  expect(fake.named('transcribeVoice')[0]!.args.body).toEqual({ fileName, mimeType, contentBase64: content });
});

function session(said: string[]): CaptureSession {
  return {
    id: 'v-1',
    pause: async () => {},
    resume: async () => {},
    stop: async () => void said.push('stopped'),
    handedOver: async (delivered) => void said.push(`handed over ${delivered}`),
    clock: async () => {},
    ack: async () => {},
  };
}

test('a first reading that fails keeps the note held; 30 s later it is read, shown as a later reading and handed over', async () => {
  const fake = fakeClient();
  let tries = 0;
  fake.answer('transcribeVoice', () => {
    if (tries++ === 0) throw new TypeError('Failed to fetch');
    return { text: 'buy milk', durationMs: 900 };
  });
  const said: string[] = [];
  const collected = collector();
  collected.add(piece(0, 'AAEC', 'audio/mp4', true));
  collected.expect(1);
  const show = (text: string, later: boolean) => (said.push(`shown ${text} ${later ? 'later' : 'first'}`), true);
  await expect(finishHeldVoiceNote({ stopping: true, session: session(said) }, collected, fake.client, show)).rejects.toThrow(
    'Failed to fetch',
  );
  await vi.advanceTimersByTimeAsync(0);
  expect(said).toEqual(['handed over false']);
  await vi.advanceTimersByTimeAsync(29_999);
  expect(tries).toBe(1);
  await vi.advanceTimersByTimeAsync(1);
  expect(said).toEqual(['handed over false', 'shown buy milk later', 'handed over true']);
  expect(meetingUploadsRunning()).toBe(0);
});

test('a reading answered 404 gives the voice note up; of two readers the newer one wins', async () => {
  const said: string[] = [];
  const gone = async (): Promise<string> => {
    throw refused(404, 'transcribeVoice');
  };
  void readVoiceNoteLater('v-2', gone, () => true, () => void said.push('given up'));
  await vi.advanceTimersByTimeAsync(30_000);
  expect(said).toEqual(['given up']);
  expect(meetingUploadsRunning()).toBe(0);

  const older = vi.fn(async () => 'old');
  const newer = vi.fn(async () => 'new');
  const shown: string[] = [];
  const first = readVoiceNoteLater('v-3', older, (text) => (shown.push(text), true), () => {});
  await vi.advanceTimersByTimeAsync(10_000);
  const second = readVoiceNoteLater('v-3', newer, (text) => (shown.push(text), true), () => {});
  await vi.advanceTimersByTimeAsync(30_000);
  await Promise.all([first, second]);
  expect(older).not.toHaveBeenCalled();
  expect(shown).toEqual(['new']);
});

test('a reading aborted while it waits lets the note go unread', async () => {
  const read = vi.fn(async () => 'words');
  const stop = new AbortController();
  const reading = readVoiceNoteLater('v-4', read, () => true, () => {}, stop.signal);
  stop.abort();
  await reading;
  expect(read).not.toHaveBeenCalled();
  expect(meetingUploadsRunning()).toBe(0);
});

test('a voice note still recording when the page came back is stopped, read and shown with the restart sentence', async () => {
  vi.useRealTimers();
  const native = fakeNative('main');
  const bridge = makeNative(native.transport, {
    userAgent: () => 'X11; Linux',
    notificationPermission: () => null,
    requestNotificationPermission: async () => 'denied',
  });
  const clock = { recordingId: null, kind: 'voice_note' as const, cortelId: 'k-1', startedAtMs: 5, pausedMs: 0, pausedSinceMs: null };
  const chunk = (index: number, last: boolean) => ({
    event: 'chunk',
    data: { index, startMs: 0, endMs: 1, mediaType: 'audio/mp4', base64: index === 0 ? 'AAE=' : 'Ag==', last },
  });
  let channel: unknown;
  const handed: boolean[] = [];
  native.handle('recording_state', () => ({ captures: [{ id: 'v-5', kind: 'voice_note', clock, stopping: false, stopRequested: false }] }));
  native.handle('capture_attach', (args) => {
    channel = args.onEvent;
    native.send(channel, 0, chunk(0, false));
    return { id: 'v-5', kind: 'voice_note', recordingId: null, nextIndex: 1, flushed: 1, clock, stopRequested: false, stopping: false, meters: false };
  });
  native.handle('capture_stop', () => {
    setTimeout(() => native.send(channel, 1, chunk(1, true)), 5);
    return null;
  });
  native.handle('capture_handed_over', (args) => (handed.push(args.delivered as boolean), null));
  const fake = fakeClient();
  fake.answer('getSession', () => ({ cortel: { id: 'k-1' } }));
  fake.answer('transcribeVoice', () => ({ text: 'call Ana', durationMs: 900 }));
  const notices: string[] = [];
  await pickUpHeldVoiceNotes(captureAdapter(bridge), fake.client, (text, later) => {
    notices.push(restartNotice(later, text !== ''));
    return true;
  });
  await new Promise((resolve) => setTimeout(resolve, 0));
  expect(fake.named('transcribeVoice')[0]!.args.body).toMatchObject({ contentBase64: 'AAEC' });
  expect(notices).toEqual([
    'Quillon restarted while you were recording a voice note, so the recording was stopped. What you said is in the Ask box.',
  ]);
  expect(handed).toEqual([true]);
});

test('picking up with no one signed in leaves the voice note held', async () => {
  const native = fakeNative('pip');
  const bridge = makeNative(native.transport, {
    userAgent: () => 'X11; Linux',
    notificationPermission: () => null,
    requestNotificationPermission: async () => 'denied',
  });
  const clock = { recordingId: null, kind: 'voice_note', cortelId: 'k-1', startedAtMs: 1, pausedMs: 0, pausedSinceMs: null };
  native.handle('recording_state', () => ({ captures: [{ id: 'v-5', kind: 'voice_note', clock, stopping: false, stopRequested: false }] }));
  const asked: string[] = [];
  for (const command of ['capture_attach', 'capture_stop', 'capture_handed_over']) {
    native.handle(command, () => (asked.push(command), null));
  }
  const fake = fakeClient();
  fake.answer('getSession', () => {
    throw refused(401, 'getSession');
  });
  await pickUpHeldVoiceNotes(captureAdapter(bridge), fake.client, () => true);
  await vi.advanceTimersByTimeAsync(60_000);
  expect(console.error).toHaveBeenCalledWith('A voice note is held, but no one is signed in to read it');
  // Neither listened to, stopped, nor handed over: the desktop still holds it all.
  expect(asked).toEqual([]);
  expect(fake.named('transcribeVoice')).toHaveLength(0);
});
