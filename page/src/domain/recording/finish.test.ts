// @vitest-environment happy-dom
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import type { Recording } from '../../api/records';
import { fakeClient, refused } from '../../../tests/unit/fake-client';
import { toasts } from '../../../tests/unit/toast-record';
import { chunkBody } from './bodies';
import { meetingUploadsRunning, resetRecordingWork } from './counters';
import { finishMeeting, type MeetingHandle } from './finish';
import { noNotesLine, type RecordingReports } from './follow';
import { uploader } from './uploader';

vi.mock('../../kit/toast', () => import('../../../tests/unit/toast-record'));

const ID = '11111111-1111-4111-8111-111111111111';

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  toasts.length = 0;
  resetRecordingWork();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const recording = (status: Recording['status'], extra: Partial<Recording> = {}): Recording => ({
  id: ID, title: 'Weekly', surface: 'desktop', status, startedAt: '2026-12-16T10:00:00Z', durationS: 600,
  chunksReceived: 20, noticeSent: false, project: null, message: '', progress: '', ...extra,
});

function rig() {
  const fake = fakeClient();
  const said: string[] = [];
  const handle = (): MeetingHandle => {
    return {
      recordingId: ID,
      uploader: uploader(fake.client, ID, async (seq) => void said.push(`ack ${seq}`)),
      stop: async () => {},
      pause: async () => {},
      resume: async () => {},
      handedOver: async (delivered) => void said.push(`handed over ${delivered}`),
      clock: async () => {},
    };
  };
  const reports: RecordingReports = {
    clearBar: () => void said.push('bar cleared'),
    progress: () => {},
    addLiveNote: (note) => void said.push(`note ${note.recordingId}`),
    otherOpen: () => false,
    viewPresent: () => true,
    go: (hash) => void said.push(`go ${hash}`),
  };
  fake.client.followRecording = async (_id, onEvent) => onEvent(recording('done'));
  fake.answer('getRecordingNote', () => ({ recordingId: ID, hoursUsedPercent: null }));
  return { fake, said, handle, reports };
}

const options = { afterReload: false, openNote: true, canReattach: true };
const body = () => chunkBody({ mediaType: 'audio/mp4', base64: 'AAEC' });

test('a part that failed on the network is sent again at the flush and acknowledged after it', async () => {
  const { fake, said, handle, reports } = rig();
  let tries = 0;
  fake.answer('uploadRecordingChunk', () => {
    if (tries++ === 0) throw new TypeError('Failed to fetch');
    return { received: 1, bytes: 3 };
  });
  fake.answer('stopRecording', () => ({ recording: recording('transcribing') }));
  const meeting = handle();
  await meeting.uploader.send(4, body());
  expect(said).toEqual([]);
  await finishMeeting(fake.client, meeting, options, reports);
  expect(said).toEqual(['ack 4', 'handed over true', 'note ' + ID, 'bar cleared', `go #/meeting/${ID}`]);
  expect(fake.named('uploadRecordingChunk').map((call) => call.args.params)).toEqual([{ id: ID, seq: 4 }, { id: ID, seq: 4 }]);
  expect(toasts).toEqual([{ kind: 'success', message: 'Your meeting note is ready' }]);
  expect(meetingUploadsRunning()).toBe(0);
});

test('a part refused as stopped and a stop answered 409 count as stopped; without the refusal 409 is tried again', async () => {
  const { fake, said, handle, reports } = rig();
  fake.answer('uploadRecordingChunk', () => {
    throw refused(409, 'uploadRecordingChunk');
  });
  fake.answer('stopRecording', () => {
    throw refused(409, 'stopRecording');
  });
  const stoppedElsewhere = handle();
  await stoppedElsewhere.uploader.send(0, body());
  await finishMeeting(fake.client, stoppedElsewhere, options, reports);
  expect(said[0]).toBe('handed over true');
  expect(toasts[0]).toEqual({ kind: 'error', message: 'A part of the recording couldn’t be sent and was left out of the notes.' });

  said.length = 0;
  toasts.length = 0;
  let stops = 0;
  fake.answer('stopRecording', () => {
    if (stops++ === 0) throw refused(409, 'stopRecording');
    return { recording: recording('transcribing') };
  });
  const finishing = finishMeeting(fake.client, handle(), options, reports);
  await vi.advanceTimersByTimeAsync(0);
  expect(said).toEqual(['handed over false', 'bar cleared']);
  expect(toasts).toEqual([{ kind: 'message', message: 'Saving your last meeting…' }]);
  await vi.advanceTimersByTimeAsync(30_000);
  await finishing;
  expect(stops).toBe(2);
  expect(said.slice(2, 3)).toEqual(['handed over true']);
});

test('a stop answered 404 gives the meeting up, tells the desktop it is delivered and says why', async () => {
  const { fake, said, handle, reports } = rig();
  fake.answer('stopRecording', () => {
    throw refused(404, 'stopRecording');
  });
  await finishMeeting(fake.client, handle(), options, reports);
  expect(said).toEqual(['handed over false', 'handed over true', 'bar cleared']);
  expect(toasts).toEqual([{ kind: 'error', message: 'A meeting couldn’t be saved: it was removed or belongs to another cortel.' }]);
  expect(console.error).toHaveBeenCalledWith(`The meeting ${ID} is gone or not this person’s, and is given up`);
});

test.each([
  { refusal: 409, stop: 409 },
  { refusal: 400, stop: null },
  { refusal: 422, stop: null },
  { refusal: 404, stop: 404 },
])('a part refused $refusal is never acknowledged, so the desktop keeps it at the hand-over for recovery', async ({ refusal, stop }) => {
  const { fake, said, handle, reports } = rig();
  fake.answer('uploadRecordingChunk', ({ params }) => {
    if (params!.seq === 1) throw refused(refusal, 'uploadRecordingChunk');
    return { received: 1, bytes: 3 };
  });
  fake.answer('stopRecording', () => {
    if (stop) throw refused(stop, 'stopRecording');
    return { recording: recording('transcribing') };
  });
  const meeting = handle();
  await Promise.all([meeting.uploader.send(0, body()), meeting.uploader.send(1, body()), meeting.uploader.send(2, body())]);
  await finishMeeting(fake.client, meeting, options, reports);
  expect(said.filter((line) => line.startsWith('ack'))).toEqual(['ack 0', 'ack 2']);
  expect(said.filter((line) => line.startsWith('handed over')).at(-1)).toBe('handed over true');
});

test('the network down for ten minutes: tries at 30, 60, 120, 300 and 300 s, one saving notice, online wakes the wait', async () => {
  const { fake, said, handle, reports } = rig();
  const at: number[] = [];
  const start = Date.now();
  let down = true;
  fake.answer('stopRecording', () => {
    at.push(Math.round((Date.now() - start) / 1000));
    if (down) throw new TypeError('Failed to fetch');
    return { recording: recording('transcribing') };
  });
  const finishing = finishMeeting(fake.client, handle(), options, reports);
  await vi.advanceTimersByTimeAsync(30_000 + 60_000 + 120_000 + 300_000 + 300_000);
  expect(at).toEqual([0, 30, 90, 210, 510, 810]);
  down = false;
  await vi.advanceTimersByTimeAsync(1000);
  window.dispatchEvent(new Event('online'));
  await vi.advanceTimersByTimeAsync(0);
  await finishing;
  expect(at).toEqual([0, 30, 90, 210, 510, 810, 811]);
  expect(toasts.filter((shown) => shown.message === 'Saving your last meeting…')).toHaveLength(1);
  expect(said.filter((line) => line === 'handed over false')).toHaveLength(6);
});

test('of two finishers the later one wins; the earlier stops at its next check and says nothing more', async () => {
  const { fake, said, handle, reports } = rig();
  let stops = 0;
  fake.answer('stopRecording', () => {
    if (stops++ === 0) throw new TypeError('Failed to fetch');
    return { recording: recording('transcribing') };
  });
  const first = finishMeeting(fake.client, handle(), options, reports);
  await vi.advanceTimersByTimeAsync(0);
  said.length = 0;
  await finishMeeting(fake.client, handle(), options, reports);
  await vi.advanceTimersByTimeAsync(30_000);
  await first;
  expect(stops).toBe(2);
  expect(said.filter((line) => line.startsWith('handed over'))).toEqual(['handed over true']);
});

test.each([
  { status: 'failed' as const, durationS: 5 * 3600, message: '', line: 'This recording is longer than 4 hours, which is more than we can turn into notes. The audio is saved.' },
  { status: 'failed' as const, durationS: 60, message: 'This recording has no sound, so there are no notes. Record it again with Share tab audio on.', line: 'This recording has no sound, so there are no notes. Record it again with Share tab audio on.' },
  { status: 'failed' as const, durationS: 60, message: 'Something else', line: 'The recording is saved, but it couldn’t be turned into notes. Try uploading it from Add to your cortel.' },
])('a recording that ends failed after $durationS s says: $line', ({ line, ...ended }) => {
  expect(noNotesLine(ended)).toBe(line);
});

test('a recording that ends failed after five hours shows the 4-hour notice and clears the bar', async () => {
  const { fake, said, handle, reports } = rig();
  fake.answer('stopRecording', () => ({ recording: recording('transcribing') }));
  fake.client.followRecording = async (_id, onEvent) => onEvent(recording('failed', { durationS: 5 * 3600 }));
  await finishMeeting(fake.client, handle(), options, reports);
  expect(said).toEqual(['handed over true', 'bar cleared']);
  expect(toasts).toEqual([
    { kind: 'error', message: 'No notes from this recording. This recording is longer than 4 hours, which is more than we can turn into notes. The audio is saved.' },
  ]);
});

test('a stop still failing after the recorder view went away is left for the next run', async () => {
  const { fake, said, handle, reports } = rig();
  fake.answer('stopRecording', () => {
    throw new TypeError('Failed to fetch');
  });
  let present = true;
  const finishing = finishMeeting(fake.client, handle(), options, { ...reports, viewPresent: () => present });
  await vi.advanceTimersByTimeAsync(0);
  present = false;
  await vi.advanceTimersByTimeAsync(30_000);
  await finishing;
  expect(fake.named('stopRecording')).toHaveLength(1);
  expect(said).toEqual(['handed over false', 'bar cleared']);
  expect(toasts.map((shown) => shown.message)).toEqual([
    'Saving your last meeting…',
    'Your last meeting isn’t saved yet. Quillon will finish it the next time it opens.',
  ]);
  expect(meetingUploadsRunning()).toBe(0);
});
