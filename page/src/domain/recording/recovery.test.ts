// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Recording } from '../../api/records';
import { fakeClient, refused, type FakeClient } from '../../../tests/unit/fake-client';
import { toasts } from '../../../tests/unit/toast-record';
import { accountKey } from '../../shell/account-key';
import { fakeNative, Refusal } from '../../../tests/unit/fake-native';
import { makeNative } from '../../shell/native';
import type { Spooled } from '../../shell/records';
import { recoveryRunning, resetRecordingWork } from './counters';
import { CLOSED_MEETING, KEPT_AGE_MS, OTHER_CORTEL, SAVED_APART, UNSAVED, recovery } from './recovery';

vi.mock('../../kit/toast', () => import('../../../tests/unit/toast-record'));

const MEETING = '11111111-1111-4111-8111-111111111111';
const SECOND = '22222222-2222-4222-8222-222222222222';
const FRESH = '33333333-3333-4333-8333-333333333333';
const HERE = 'cortel-here';
const THERE = 'cortel-there';
const USER = 'user-1';
const NOW = 1_800_000_000_000;

beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => {}));
afterEach(() => {
  toasts.length = 0;
  resetRecordingWork();
  vi.restoreAllMocks();
});

function memoryStore(): Pick<Storage, 'getItem' | 'setItem'> {
  const kept = new Map<string, string>();
  return { getItem: (key) => kept.get(key) ?? null, setItem: (key, value) => void kept.set(key, value) };
}

interface Folder {
  meta: Spooled['meta'];
  parts: number[];
  modifiedMs?: number;
}

/** Stands for the account tag of the person signed in, which the rig works out. */
const ME = 'me';

/** The desktop's spool and open meetings note, over the real wire; `said` is every change asked. */
async function rig(disk: {
  open?: { recordingId: string; cortelId: string; account?: string | null }[];
  folders?: Record<string, Folder>;
  running?: string[];
} = {}) {
  const store = memoryStore();
  const account = await accountKey(store, USER);
  const mine = (tag: string | null | undefined) => (tag === ME || tag === undefined ? account : tag);
  const native = fakeNative('main');
  const bridge = makeNative(native.transport, {
    userAgent: () => 'X11; Linux',
    notificationPermission: () => null,
    requestNotificationPermission: async () => 'denied',
  });
  const folders = new Map(Object.entries(disk.folders ?? {}));
  const open = (disk.open ?? []).map((entry) => ({ startedAtMs: NOW, ...entry, account: mine(entry.account) }));
  const said: string[] = [];
  const failing = new Set<string>();
  native.handle('open_meeting_get', () => open);
  native.handle('spool_list', () =>
    [...folders].map(([id, folder]) => ({
      id,
      meta: folder.meta && { ...folder.meta, account: mine(folder.meta.account) },
      parts: folder.parts,
      modifiedMs: folder.modifiedMs ?? NOW,
    })),
  );
  native.handle('recording_state', () => ({
    captures: (disk.running ?? []).map((recordingId, n) => ({
      id: `meeting-1-${n}`, kind: 'meeting', stopping: false, stopRequested: false,
      clock: { recordingId, kind: 'meeting', cortelId: HERE, startedAtMs: NOW, pausedMs: 0, pausedSinceMs: null },
    })),
  }));
  native.handle('spool_read', ({ index }) => ({ index, startMs: 0, endMs: 1, mediaType: 'audio/mp4', base64: 'AAE=', last: false }));
  for (const cmd of ['spool_ack', 'spool_discard', 'open_meeting_clear', 'spool_name']) {
    native.handle(cmd, (args) => {
      if (failing.has(cmd)) throw new Refusal('The disk said no.');
      said.push(`${cmd} ${Object.values(args).join(' ')}`);
      return null;
    });
  }
  const fake = fakeClient();
  const status = new Map<string, Recording['status']>([[MEETING, 'recording'], [SECOND, 'recording'], [FRESH, 'recording']]);
  const refusals = new Map<string, Error>();
  const refuseOr = (name: string, answer: () => unknown) => {
    const refusal = refusals.get(name);
    if (refusal) throw refusal;
    return answer();
  };
  fake.answer('uploadRecordingChunk', ({ params }) =>
    refuseOr(`upload ${String(params!.seq)}`, () => {
      said.push(`upload ${String(params!.id)} ${String(params!.seq)}`);
      return { received: 1, bytes: 2 };
    }),
  );
  fake.answer('getRecording', ({ params }) =>
    refuseOr('getRecording', () => ({ recording: { status: status.get(String(params!.id)), surface: 'desktop' } })),
  );
  fake.answer('startRecording', () =>
    refuseOr('startRecording', () => {
      said.push('start');
      return { recording: { id: FRESH } };
    }),
  );
  /** The meetings the service lists, each opened this long after NOW. */
  const listed: { recordingId: string; afterMs: number }[] = [];
  fake.answer('listSourceItems', () => ({
    items: listed.map(({ recordingId, afterMs }) => ({
      at: new Date(NOW + afterMs).toISOString(),
      link: { kind: 'meeting', recordingId, atMs: null },
    })),
    nextCursor: null,
  }));
  fake.answer('stopRecording', ({ params }) =>
    refuseOr('stopRecording', () => {
      said.push(`stop ${String(params!.id)}`);
      return { recording: {} };
    }),
  );
  let sessionCortel = HERE;
  fake.answer('getSession', () => ({ cortel: { id: sessionCortel } }));
  fake.answer('transcribeVoice', () => ({ text: ' buy milk ', durationMs: 500 }));
  const went: string[] = [];
  const made = recovery({ native: bridge, client: fake.client, store, go: (hash) => void went.push(hash), now: () => NOW });
  return {
    made, fake, said, status, refusals, failing, went, listed, store,
    sessionIn: (id: string) => void (sessionCortel = id),
  };
}

const note = (kind: 'meeting' | 'voice_note', recordingId: string | null, cortelId = HERE, account: string | null = ME) => ({
  kind, recordingId, cortelId, account,
});
const who = (id = HERE) => ({ userId: USER, id });
const shown = () => toasts.map((t) => t.message);

describe('a meeting kept on disk', () => {
  test('with 2 parts left after a crash: they go up under their indexes, the meeting stops, and its folder and note go', async () => {
    const r = await rig({ open: [{ recordingId: MEETING, cortelId: HERE }], folders: { [MEETING]: { meta: note('meeting', MEETING), parts: [8, 7] } } });
    expect(await r.made.recover(who())).toBeNull();
    expect(r.said).toEqual([
      `upload ${MEETING} 7`, `spool_ack ${MEETING} 7`, `upload ${MEETING} 8`, `spool_ack ${MEETING} 8`,
      `stop ${MEETING}`, `spool_discard ${MEETING}`, `open_meeting_clear ${MEETING}`,
    ]);
    expect(shown()).toEqual([CLOSED_MEETING]);
  });

  test.each([
    { status: 'recording' as const, said: [`stop ${MEETING}`, `open_meeting_clear ${MEETING}`], notices: 1 },
    { status: 'transcribing' as const, said: [`open_meeting_clear ${MEETING}`], notices: 0 },
  ])('noted with every part sent, and $status at the service: no upload; stopped only while recording; the note goes', async ({ status, said, notices }) => {
    const r = await rig({ open: [{ recordingId: MEETING, cortelId: HERE }] });
    r.status.set(MEETING, status);
    await r.made.recover(who());
    expect(r.said).toEqual(said);
    expect(toasts).toHaveLength(notices);
  });

  test('two meetings of another cortel of this account: one notice, nothing deleted', async () => {
    const r = await rig({
      open: [{ recordingId: MEETING, cortelId: THERE }],
      folders: { [SECOND]: { meta: note('meeting', SECOND, THERE), parts: [0] } },
    });
    await r.made.recover(who());
    expect(r.said).toEqual([]);
    expect(new Set(shown())).toEqual(new Set([OTHER_CORTEL]));
  });

  test.each([
    { name: 'another account', open: [{ recordingId: MEETING, cortelId: HERE, account: 'someone-else' }], running: [] },
    { name: 'a meeting this run records', open: [{ recordingId: MEETING, cortelId: HERE }], running: [MEETING] },
  ])('$name is never touched', async ({ open, running }) => {
    const r = await rig({ open, running, folders: { [MEETING]: { meta: note('meeting', MEETING, HERE, (open[0] as { account?: string }).account ?? ME), parts: [0] } } });
    await r.made.recover(who());
    expect(r.said).toEqual([]);
    expect(toasts).toEqual([]);
  });

  test.each([
    { answer: 'getRecording', status: 404, session: HERE, deleted: true },
    { answer: 'getRecording', status: 403, session: HERE, deleted: true },
    { answer: 'stopRecording', status: 409, session: HERE, deleted: true },
    { answer: 'getRecording', status: 404, session: THERE, deleted: false },
    { answer: 'getRecording', status: 500, session: HERE, deleted: false },
  ])('$status to $answer with the session in $session: deleted $deleted', async ({ answer, status, session, deleted }) => {
    const r = await rig({ open: [{ recordingId: MEETING, cortelId: HERE }], folders: { [MEETING]: { meta: note('meeting', MEETING), parts: [] } } });
    r.refusals.set(answer, refused(status, answer));
    r.sessionIn(session);
    await r.made.recover(who());
    expect(r.said.filter((line) => !line.startsWith('stop'))).toEqual(
      deleted ? [`spool_discard ${MEETING}`, `open_meeting_clear ${MEETING}`] : [],
    );
  });

  test('a network failure on the second part: the first is acknowledged, the rest stay for the next run', async () => {
    const r = await rig({ folders: { [MEETING]: { meta: note('meeting', MEETING), parts: [3, 4, 5] } } });
    r.refusals.set('upload 4', new TypeError('Failed to fetch'));
    await r.made.recover(who());
    expect(r.said).toEqual([`upload ${MEETING} 3`, `spool_ack ${MEETING} 3`]);
    expect(console.error).toHaveBeenCalledWith(
      `Could not finish the meeting ${MEETING} that was being recorded when Quillon closed; trying again later`,
      expect.anything(),
    );
  });

  test('a folder the desktop cannot remove is written to the console and the note still goes', async () => {
    const r = await rig({ open: [{ recordingId: MEETING, cortelId: HERE }], folders: { [MEETING]: { meta: note('meeting', MEETING), parts: [] } } });
    r.failing.add('spool_discard');
    await r.made.recover(who());
    expect(r.said).toEqual([`stop ${MEETING}`, `open_meeting_clear ${MEETING}`]);
    expect(console.error).toHaveBeenCalledWith(`Could not remove the recording ${MEETING} from Quillon's folder`, expect.anything());
  });
});

describe('audio the service did not take is never deleted', () => {
  test('parts refused because the meeting had ended go to a meeting of their own, under their own numbers', async () => {
    const r = await rig({ open: [{ recordingId: MEETING, cortelId: HERE }], folders: { [MEETING]: { meta: note('meeting', MEETING), parts: [7, 8] } } });
    r.refusals.set('upload 8', refused(409, 'uploadRecordingChunk'));
    r.fake.answer('uploadRecordingChunk', ({ params }) => {
      if (params!.id === MEETING && params!.seq === 8) throw refused(409, 'uploadRecordingChunk');
      r.said.push(`upload ${String(params!.id)} ${String(params!.seq)}`);
      return { received: 1, bytes: 2 };
    });
    await r.made.recover(who());
    expect(r.said).toEqual([
      `upload ${MEETING} 7`, `spool_ack ${MEETING} 7`, `open_meeting_clear ${MEETING}`,
      'start', `spool_name ${MEETING} ${FRESH} ${HERE}`,
      `upload ${FRESH} 8`, `spool_ack ${MEETING} 8`, `stop ${FRESH}`, `spool_discard ${MEETING}`,
    ]);
    expect(shown()).toEqual([SAVED_APART, CLOSED_MEETING]);
  });

  const ended = refused(409, 'uploadRecordingChunk');
  test.each([
    { name: 'a meeting can’t be opened for them', own: ended, start: refused(403, 'startRecording') },
    { name: 'their own meeting refuses them too', own: ended, apart: ended },
    // What the recorder kept of a meeting whose parts the service refused while it recorded.
    { name: 'the service refuses the part itself (400)', own: refused(400, 'uploadRecordingChunk') },
    { name: 'the service refuses the part itself (422)', own: refused(422, 'uploadRecordingChunk') },
    { name: 'the meeting had ended and its own refuses the part itself', own: ended, apart: refused(422, 'uploadRecordingChunk') },
  ])('when $name: kept with the notice, listed for deleting, and not sent again', async ({ own, start, apart }) => {
    const r = await rig({ folders: { [MEETING]: { meta: note('meeting', MEETING), parts: [3] } } });
    if (start) r.refusals.set('startRecording', start);
    r.fake.answer('uploadRecordingChunk', ({ params }) => {
      const refusal = params!.id === MEETING ? own : apart;
      if (refusal) throw refusal;
      return { received: 1, bytes: 2 };
    });
    await r.made.recover(who());
    expect(r.said.filter((line) => line.startsWith('spool_discard') || line.startsWith('spool_ack'))).toEqual([]);
    expect(toasts.at(-1)).toEqual({ kind: 'error', message: UNSAVED });
    expect((await r.made.kept.list(who())).map((entry) => entry.id)).toEqual([MEETING]);
    expect(await r.made.kept.waiting(who())).toBe(0);
    const uploads = r.fake.named('uploadRecordingChunk').length;
    await r.made.recover(who());
    expect(r.fake.named('uploadRecordingChunk')).toHaveLength(uploads);
    await r.made.kept.remove(MEETING);
    expect(r.said.at(-1)).toBe(`spool_discard ${MEETING}`);
  });

  test('a part the service refuses for what it is stays on disk; the rest goes up and the meeting stops', async () => {
    const r = await rig({ folders: { [MEETING]: { meta: note('meeting', MEETING), parts: [3, 4] } } });
    r.refusals.set('upload 4', refused(422, 'uploadRecordingChunk'));
    await r.made.recover(who());
    expect(r.said).toEqual([`upload ${MEETING} 3`, `spool_ack ${MEETING} 3`, `stop ${MEETING}`]);
    expect(shown()).toEqual([CLOSED_MEETING, UNSAVED]);
  });

  test('a network failure while a meeting of its own is opened keeps everything for the next run', async () => {
    const r = await rig({ folders: { [MEETING]: { meta: note('meeting', MEETING), parts: [3] } } });
    r.refusals.set('upload 3', refused(409, 'uploadRecordingChunk'));
    r.refusals.set('startRecording', new TypeError('Failed to fetch'));
    await r.made.recover(who());
    expect(r.said).toEqual([]);
    expect(toasts).toEqual([]);
    expect(await r.made.kept.waiting(who())).toBe(1);
  });
});

describe('a kept meeting that never learned its meeting', () => {
  const UNNAMED = `meeting-${NOW}-1`;
  test.each([
    { name: 'the meeting the service opened for it', listed: [{ recordingId: SECOND, afterMs: 90_000 }, { recordingId: MEETING, afterMs: 2_000 }], goes: MEETING },
    { name: 'a new meeting when the service opened none near its start', listed: [{ recordingId: MEETING, afterMs: 600_000 }], goes: FRESH },
    { name: 'a new meeting when the one near its start is named by another', listed: [{ recordingId: SECOND, afterMs: 1_000 }], goes: FRESH },
  ])('goes to $name, named on disk before any part is sent', async ({ listed, goes }) => {
    const r = await rig({
      open: [{ recordingId: SECOND, cortelId: HERE }],
      folders: { [UNNAMED]: { meta: note('meeting', null, null as unknown as string), parts: [0, 1] } },
    });
    r.status.set(SECOND, 'transcribing');
    r.listed.push(...listed);
    await r.made.recover(who());
    const mine = r.said.filter((line) => !line.includes(SECOND));
    expect(mine).toEqual([
      ...(goes === FRESH ? ['start'] : []),
      `spool_name ${UNNAMED} ${goes} ${HERE}`,
      `upload ${goes} 0`, `spool_ack ${UNNAMED} 0`, `upload ${goes} 1`, `spool_ack ${UNNAMED} 1`,
      `stop ${goes}`, `spool_discard ${UNNAMED}`,
    ]);
  });

  test('is counted as waiting, in the cortel it was recorded in once that is known', async () => {
    const r = await rig({ folders: { [UNNAMED]: { meta: note('meeting', null, null as unknown as string), parts: [0] }, [`meeting-${NOW}-2`]: { meta: note('meeting', null, HERE), parts: [0] } } });
    expect(await r.made.kept.waiting(who())).toBe(2);
    expect(await r.made.kept.waiting(who(THERE))).toBe(1);
  });
});

describe('a voice note kept on disk', () => {
  test.each([
    { parts: [0, 1], text: 'buy milk', notice: 'Quillon closed while you were recording a voice note. What you said is in the Ask box.' },
    { parts: [], text: null, notice: 'Quillon closed while you were recording a voice note. No words were heard.' },
  ])('with $parts.length parts gives $text and says so', async ({ parts, text, notice }) => {
    const r = await rig({ folders: { 'voice_note-1-1': { meta: note('voice_note', null), parts } } });
    expect(await r.made.recover(who())).toBe(text);
    expect(shown()).toEqual([notice]);
    expect(r.said).toEqual(['spool_discard voice_note-1-1']);
    expect(r.fake.named('transcribeVoice')).toHaveLength(parts.length > 0 ? 1 : 0);
  });

  test('two voice notes give their words on two lines; one of another cortel is left', async () => {
    const r = await rig({
      folders: {
        'voice_note-1-1': { meta: note('voice_note', null), parts: [0] },
        'voice_note-1-2': { meta: note('voice_note', null, THERE), parts: [0] },
        'voice_note-1-3': { meta: note('voice_note', null), parts: [0] },
      },
    });
    expect(await r.made.recover(who())).toBe('buy milk\nbuy milk');
    expect(r.said).toEqual(['spool_discard voice_note-1-1', 'spool_discard voice_note-1-3']);
  });

  test('a reading that fails leaves the voice note on disk', async () => {
    const r = await rig({ folders: { 'voice_note-1-1': { meta: note('voice_note', null), parts: [0] } } });
    r.refusals.set('transcribeVoice', new TypeError('Failed to fetch'));
    r.fake.answer('transcribeVoice', () => {
      throw new TypeError('Failed to fetch');
    });
    expect(await r.made.recover(who())).toBeNull();
    expect(r.said).toEqual([]);
  });
});

describe('one run at a time', () => {
  test('two callers for the same person and cortel share a run; a caller for another cortel starts after it', async () => {
    const r = await rig({ open: [{ recordingId: MEETING, cortelId: HERE }] });
    let answer!: () => void;
    const answered = new Promise<void>((resolve) => (answer = resolve));
    r.fake.answer('getRecording', async () => {
      await answered;
      return { recording: { status: 'transcribing' } };
    });
    const first = r.made.recover(who());
    const second = r.made.recover(who());
    const other = r.made.recover(who(THERE));
    await vi.waitFor(() => expect(r.fake.named('getRecording')).toHaveLength(1), { timeout: 20_000 });
    expect(toasts).toEqual([]);
    answer();
    await Promise.all([first, second, other]);
    expect(r.fake.named('getRecording')).toHaveLength(1);
    expect(shown()).toEqual([OTHER_CORTEL]);
    expect(recoveryRunning()).toBe(0);
  });

  test('a run counts as running from the ask until it ends', async () => {
    const r = await rig({ open: [{ recordingId: MEETING, cortelId: HERE }] });
    const run = r.made.recover(who());
    expect(recoveryRunning()).toBe(1);
    await run;
    expect(recoveryRunning()).toBe(0);
  });

  test('a run whose every caller has gone stops before the next meeting, leaving it on disk', async () => {
    const r = await rig({ open: [{ recordingId: MEETING, cortelId: HERE }, { recordingId: SECOND, cortelId: HERE }] });
    const gone = new AbortController();
    r.fake.answer('getRecording', () => {
      gone.abort();
      return { recording: { status: 'transcribing' } };
    });
    expect(await r.made.recover(who(), gone.signal)).toBeNull();
    expect(r.fake.named('getRecording')).toHaveLength(1);
    expect(r.said).toEqual([]);
  });

  test('without the native side nothing is done, and the console says why', async () => {
    const r = await rig();
    const broken = recovery({
      native: { openMeetingGet: async () => { throw new Error('gone'); }, spoolList: async () => [] } as never,
      client: r.fake.client, store: memoryStore(), go: () => {},
    });
    expect(await broken.recover(who())).toBeNull();
    expect(console.error).toHaveBeenCalledWith('Could not look for what was being recorded when Quillon closed', expect.anything());
  });
});

describe('the kept list', () => {
  const OLD = NOW - KEPT_AGE_MS - 1;
  test('lists what recovery would not finish and that is older than 7 days', async () => {
    const r = await rig({
      folders: {
        'no-note': { meta: null, parts: [0], modifiedMs: OLD },
        'young-no-note': { meta: null, parts: [0], modifiedMs: NOW - 1000 },
        'no-meeting': { meta: note('meeting', null), parts: [0], modifiedMs: OLD },
        'other-account': { meta: note('meeting', MEETING, HERE, 'someone-else'), parts: [0], modifiedMs: OLD },
        'other-cortel': { meta: note('voice_note', null, THERE), parts: [0], modifiedMs: OLD },
        'finishable-meeting': { meta: note('meeting', MEETING), parts: [0], modifiedMs: OLD },
        'finishable-note': { meta: note('voice_note', null), parts: [0], modifiedMs: OLD },
      },
    });
    // A meeting that names none is finished (matched or opened anew), so it is not offered.
    expect((await r.made.kept.list(who())).map((entry) => entry.id).sort()).toEqual(['no-note', 'other-account', 'other-cortel']);
    await r.made.kept.remove('no-note');
    expect(r.said).toEqual(['spool_discard no-note']);
  });
});
