// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Recording } from '../../api/records';
import { fakeClient, refused, type FakeClient } from '../../../tests/unit/fake-client';
import { toasts } from '../../../tests/unit/toast-record';
import { accountKey, captureDeviceId } from '../../bridge/account-key';
import { fakeNative, Refusal } from '../../../tests/unit/fake-native';
import { makeNative } from '../../bridge/native';
import type { Spooled } from '../../bridge/records';
import { recoveryFinishing, recoveryRunning, resetRecordingWork } from './counters';
import {
  CLOSED_MEETING, KEPT_AGE_MS, OTHER_CORTEL, SAVED_APART, SAVED_APART_UNFOUND, UNSAVED, missingAudio, recovery,
} from './recovery';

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
  /** A meeting capture of this run still waiting for the service's answer to its start. */
  starting?: boolean;
  /** A service with only its documented routes: no list of the parts a meeting holds, and no
   * record of the computer that opened a meeting. */
  documented?: boolean;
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
    captures: [
      ...(disk.running ?? []).map((recordingId, n) => ({
        id: `meeting-1-${n}`, kind: 'meeting', stopping: false, stopRequested: false,
        clock: { recordingId, kind: 'meeting', cortelId: HERE, startedAtMs: NOW, pausedMs: 0, pausedSinceMs: null },
      })),
      ...(disk.starting ? [{ id: 'meeting-2-9', kind: 'meeting', stopping: false, stopRequested: false, clock: null }] : []),
    ],
  }));
  native.handle('spool_read', ({ index }) => {
    const at = Number(index) * 30_000;
    return { index, startMs: at, endMs: at + 30_000, mediaType: 'audio/mp4', base64: 'AAE=', last: false };
  });
  for (const cmd of ['spool_ack', 'spool_discard', 'open_meeting_clear', 'spool_name']) {
    native.handle(cmd, (args) => {
      const line = `${cmd} ${Object.values(args).map((value) => (value === null ? 'null' : String(value))).join(' ')}`;
      if (failing.has(cmd) || failing.has(line)) throw new Refusal('The disk said no.');
      said.push(line);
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
  /** The parts the service holds, by meeting. */
  const held = new Map<string, Set<number>>();
  const holds = (id: string) => held.get(id) ?? held.set(id, new Set()).get(id)!;
  fake.answer('uploadRecordingChunk', ({ params }) =>
    refuseOr(`upload ${String(params!.seq)}`, () => {
      said.push(`upload ${String(params!.id)} ${String(params!.seq)}`);
      holds(String(params!.id)).add(Number(params!.seq));
      return { received: 1, bytes: 2 };
    }),
  );
  fake.answer('recordingChunks', ({ params }) => {
    if (disk.documented) throw refused(404, 'recordingChunks', 'not_found', 'No such route.');
    return refuseOr('recordingChunks', () => ({ chunks: [...holds(String(params!.id))].sort((a, b) => a - b) }));
  });
  const device = captureDeviceId(store);
  /** The computer that opened each meeting; this one unless said. */
  const openedBy = new Map<string, string>();
  fake.answer('getRecording', ({ params }) =>
    refuseOr('getRecording', () => ({
      recording: {
        status: status.get(String(params!.id)),
        surface: 'desktop',
        ...(disk.documented ? {} : { deviceId: openedBy.get(String(params!.id)) ?? device }),
      },
    })),
  );
  fake.answer('startRecording', ({ body }) =>
    refuseOr('startRecording', () => {
      said.push((body as { deviceId?: string }).deviceId === device ? 'start' : 'start from nowhere');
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
      status.set(String(params!.id), 'transcribing');
      return { recording: {} };
    }),
  );
  let sessionCortel = HERE;
  fake.answer('getSession', () => ({ cortel: { id: sessionCortel } }));
  fake.answer('transcribeVoice', () => ({ text: ' buy milk ', durationMs: 500 }));
  const went: string[] = [];
  const made = recovery({ native: bridge, client: fake.client, store, go: (hash) => void went.push(hash), now: () => NOW });
  return {
    made, fake, said, status, refusals, failing, went, listed, store, holds, openedBy,
    sessionIn: (id: string) => void (sessionCortel = id),
  };
}

type Rig = Awaited<ReturnType<typeof rig>>;

/** The service takes the parts as the rig's does, but refuses with `refusal` those `refuses` picks. */
const refusingParts = (r: Rig, refuses: (id: string, seq: number) => boolean, refusal: Error) =>
  r.fake.answer('uploadRecordingChunk', ({ params }) => {
    if (refuses(String(params!.id), Number(params!.seq))) throw refusal;
    r.said.push(`upload ${String(params!.id)} ${String(params!.seq)}`);
    r.holds(String(params!.id)).add(Number(params!.seq));
    return { received: 1, bytes: 2 };
  });

const note = (kind: 'meeting' | 'voice_note', recordingId: string | null, cortelId = HERE, account: string | null = ME) => ({
  kind, recordingId, cortelId, account,
});
const who = (id = HERE) => ({ userId: USER, id });
const shown = () => toasts.map((t) => t.message);

describe('a meeting kept on disk', () => {
  test('with 2 parts left after a crash: they go up under their indexes, the meeting stops, and its folder and note go', async () => {
    const r = await rig({ open: [{ recordingId: MEETING, cortelId: HERE }], folders: { [MEETING]: { meta: note('meeting', MEETING), parts: [8, 7] } } });
    for (let part = 0; part < 7; part += 1) r.holds(MEETING).add(part);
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
  test.each([
    { name: 'had ended (409)', refusal: refused(409, 'uploadRecordingChunk'), notice: SAVED_APART },
    // One part refused as not found says so, never that the meeting had ended; the meeting is ended too.
    { name: 'could not be found (404)', refusal: refused(404, 'uploadRecordingChunk'), notice: SAVED_APART_UNFOUND },
  ])('parts refused because the meeting $name go to a meeting of their own, which is named on disk first', async ({ refusal, notice }) => {
    const r = await rig({ open: [{ recordingId: MEETING, cortelId: HERE }], folders: { [MEETING]: { meta: note('meeting', MEETING), parts: [7, 8] } } });
    for (let part = 0; part < 7; part += 1) r.holds(MEETING).add(part);
    refusingParts(r, (id, seq) => id === MEETING && seq === 8, refusal);
    await r.made.recover(who());
    expect(r.said).toEqual([
      `upload ${MEETING} 7`, `spool_ack ${MEETING} 7`, `stop ${MEETING}`, `open_meeting_clear ${MEETING}`,
      `spool_name ${MEETING} null ${HERE}`, 'start', `spool_name ${MEETING} ${FRESH} ${HERE}`,
      `upload ${FRESH} 8`, `spool_ack ${MEETING} 8`, `stop ${FRESH}`, `spool_discard ${MEETING}`,
    ]);
    expect(shown()).toEqual([notice, CLOSED_MEETING]);
  });

  test('a part the service stored before the crash and refuses now, the meeting ended meanwhile, counts as delivered', async () => {
    const r = await rig({ open: [{ recordingId: MEETING, cortelId: HERE }], folders: { [MEETING]: { meta: note('meeting', MEETING), parts: [7, 8] } } });
    for (let part = 0; part <= 8; part += 1) r.holds(MEETING).add(part);
    r.status.set(MEETING, 'transcribing');
    r.refusals.set('upload 7', refused(409, 'uploadRecordingChunk'));
    await r.made.recover(who());
    expect(r.said).toEqual([`spool_ack ${MEETING} 7`, `spool_ack ${MEETING} 8`, `spool_discard ${MEETING}`, `open_meeting_clear ${MEETING}`]);
    expect(r.fake.named('startRecording')).toHaveLength(0);
    expect(toasts).toEqual([]);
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
    const r = await rig({ folders: { [MEETING]: { meta: note('meeting', MEETING), parts: [0] } } });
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
    const r = await rig({ folders: { [MEETING]: { meta: note('meeting', MEETING), parts: [0, 1] } } });
    r.refusals.set('upload 1', refused(422, 'uploadRecordingChunk'));
    await r.made.recover(who());
    expect(r.said).toEqual([`upload ${MEETING} 0`, `spool_ack ${MEETING} 0`, `stop ${MEETING}`]);
    expect(shown()).toEqual([CLOSED_MEETING, UNSAVED]);
  });

  test.each([
    { name: 'while a meeting of its own is opened', fail: (r: Rig) => r.refusals.set('startRecording', new TypeError('Failed to fetch')), said: [`spool_name ${MEETING} null ${HERE}`] },
    // Nothing is opened while the disk refuses to keep which meeting the audio goes to.
    { name: 'of the disk before a meeting is opened', fail: (r: Rig) => r.failing.add(`spool_name ${MEETING} null ${HERE}`), said: [] },
    // The meeting opened for it is ended when the disk refuses to name it.
    { name: 'of the disk once a meeting is opened', fail: (r: Rig) => r.failing.add(`spool_name ${MEETING} ${FRESH} ${HERE}`), said: [`spool_name ${MEETING} null ${HERE}`, 'start', `stop ${FRESH}`] },
  ])('a failure $name keeps the audio for the next run and leaves no meeting recording', async ({ fail, said }) => {
    const r = await rig({ folders: { [MEETING]: { meta: note('meeting', MEETING), parts: [3] } } });
    for (let part = 0; part < 3; part += 1) r.holds(MEETING).add(part);
    r.refusals.set('upload 3', refused(409, 'uploadRecordingChunk'));
    fail(r);
    await r.made.recover(who());
    expect(r.said).toEqual([`stop ${MEETING}`, ...said]);
    expect(toasts).toEqual([]);
    expect(await r.made.kept.waiting(who())).toBe(1);
  });

  test('parts the disk refused and a crash took from memory: the notice says which stretch of audio is missing', async () => {
    const r = await rig({ open: [{ recordingId: MEETING, cortelId: HERE }], folders: { [MEETING]: { meta: note('meeting', MEETING), parts: [5] } } });
    for (const part of [0, 1, 4]) r.holds(MEETING).add(part);
    await r.made.recover(who());
    expect(shown()).toEqual([CLOSED_MEETING, missingAudio('01:00 to 02:00')]);
    expect(r.said.at(-2)).toBe(`spool_discard ${MEETING}`);
  });
});

describe('a kept meeting that never learned its meeting', () => {
  const UNNAMED = `meeting-${NOW}-1`;
  const OTHER_COMPUTER = 'another-computer';
  test.each([
    { name: 'the meeting this computer opened for it', listed: [{ recordingId: SECOND, afterMs: 90_000 }, { recordingId: MEETING, afterMs: 2_000 }], goes: MEETING, ended: [SECOND], left: 'transcribing' },
    { name: 'a new meeting when this computer opened none after its start', listed: [{ recordingId: MEETING, afterMs: -600_000 }], goes: FRESH, ended: [], left: 'recording' },
    // Another computer's live meeting opened near its start is never taken, nor ended.
    { name: 'a new meeting when the one near its start is another computer’s', listed: [{ recordingId: MEETING, afterMs: 1_000, by: OTHER_COMPUTER }], goes: FRESH, ended: [], left: 'recording' },
  ])('goes to $name, given to the cortel on disk before anything is opened or sent', async ({ listed, goes, ended, left }) => {
    const r = await rig({ folders: { [UNNAMED]: { meta: note('meeting', null, null as unknown as string), parts: [0, 1] } } });
    for (const entry of listed) if ('by' in entry) r.openedBy.set(entry.recordingId, entry.by as string);
    r.listed.push(...listed);
    await r.made.recover(who());
    expect(r.said).toEqual([
      `spool_name ${UNNAMED} null ${HERE}`,
      ...(goes === FRESH ? ['start'] : []),
      `spool_name ${UNNAMED} ${goes} ${HERE}`,
      `upload ${goes} 0`, `spool_ack ${UNNAMED} 0`, `upload ${goes} 1`, `spool_ack ${UNNAMED} 1`,
      `stop ${goes}`, `spool_discard ${UNNAMED}`,
      // Opened by this computer and claimed by nothing kept: ended, never left recording.
      ...ended.map((id) => `stop ${id}`),
    ]);
    expect(r.status.get(MEETING)).toBe(left);
  });

  test.each([
    { name: 'a meeting this computer opened after it', listed: [{ recordingId: MEETING, afterMs: 30_000 }], said: [`stop ${MEETING}`] },
    { name: 'no meeting', listed: [], said: [] },
  ])('killed before its first part, with $name: that meeting ends empty, nothing is opened, and its folder goes', async ({ listed, said }) => {
    const r = await rig({ folders: { [UNNAMED]: { meta: note('meeting', null), parts: [] } } });
    r.listed.push(...listed);
    await r.made.recover(who());
    expect(r.said).toEqual([`spool_name ${UNNAMED} null ${HERE}`, ...said, `spool_discard ${UNNAMED}`]);
    expect(r.fake.named('startRecording')).toHaveLength(0);
    expect(toasts).toEqual([]);
  });

  test('while a start of this run waits for its answer, it waits too: that meeting looks the same', async () => {
    const r = await rig({ starting: true, folders: { [UNNAMED]: { meta: note('meeting', null), parts: [0] } } });
    r.listed.push({ recordingId: MEETING, afterMs: 30_000 });
    await r.made.recover(who());
    expect(r.said).toEqual([]);
    expect(r.fake.named('startRecording')).toHaveLength(0);
    expect(await r.made.kept.waiting(who())).toBe(1);
  });

  test('is counted as waiting, in the cortel it was recorded in once that is known', async () => {
    const r = await rig({ folders: { [UNNAMED]: { meta: note('meeting', null, null as unknown as string), parts: [0] }, [`meeting-${NOW}-2`]: { meta: note('meeting', null, HERE), parts: [0] } } });
    expect(await r.made.kept.waiting(who())).toBe(2);
    expect(await r.made.kept.waiting(who(THERE))).toBe(1);
  });
});

// The list of the parts a meeting holds and the computer that opened a meeting are this app's
// own additions to the service: one that lacks them (the route not found, meetings without the
// computer) must still never cost audio, never hand this computer's audio to another computer's
// meeting nor end one, and never show the person an error.
describe('against a service without the list of parts a meeting holds or the computer that opened it', () => {
  const UNNAMED = `meeting-${NOW}-1`;

  interface Case {
    name: string;
    folders: Record<string, Folder>;
    set: (r: Rig) => void;
    said: string[];
    notices: string[];
  }
  test.each<Case>([
    {
      name: 'kept parts go up and the meeting stops, with no word of missing audio it can’t know of',
      folders: { [MEETING]: { meta: note('meeting', MEETING), parts: [5] } },
      set: (r: Rig) => { for (const part of [0, 1, 4]) r.holds(MEETING).add(part); },
      said: [`upload ${MEETING} 5`, `spool_ack ${MEETING} 5`, `stop ${MEETING}`, `spool_discard ${MEETING}`, `open_meeting_clear ${MEETING}`],
      notices: [CLOSED_MEETING],
    },
    {
      // It can't tell these were stored before the crash: they are saved again, never lost.
      name: 'parts refused because the meeting had ended go to a meeting of their own',
      folders: { [MEETING]: { meta: note('meeting', MEETING), parts: [7, 8] } },
      set: (r: Rig) => { for (let part = 0; part <= 8; part += 1) r.holds(MEETING).add(part); r.status.set(MEETING, 'transcribing'); refusingParts(r, (id) => id === MEETING, refused(409, 'uploadRecordingChunk')); },
      said: [
        `stop ${MEETING}`, `open_meeting_clear ${MEETING}`, `spool_name ${MEETING} null ${HERE}`, 'start', `spool_name ${MEETING} ${FRESH} ${HERE}`,
        `upload ${FRESH} 7`, `spool_ack ${MEETING} 7`, `upload ${FRESH} 8`, `spool_ack ${MEETING} 8`, `stop ${FRESH}`, `spool_discard ${MEETING}`,
      ],
      notices: [SAVED_APART, CLOSED_MEETING],
    },
    {
      // A meeting that can't say which computer opened it may be another's: never taken, never ended.
      name: 'a kept meeting that never learned its meeting gets a new one; the one opened near its start stays as it is',
      folders: { [UNNAMED]: { meta: note('meeting', null), parts: [0] } },
      set: (r: Rig) => r.listed.push({ recordingId: MEETING, afterMs: 2_000 }),
      said: [
        `spool_name ${UNNAMED} null ${HERE}`, 'start', `spool_name ${UNNAMED} ${FRESH} ${HERE}`,
        `upload ${FRESH} 0`, `spool_ack ${UNNAMED} 0`, `stop ${FRESH}`, `spool_discard ${UNNAMED}`,
      ],
      notices: [CLOSED_MEETING],
    },
    {
      name: 'a kept meeting killed before its first part leaves the meeting opened near its start as it is',
      folders: { [UNNAMED]: { meta: note('meeting', null), parts: [] } },
      set: (r: Rig) => r.listed.push({ recordingId: MEETING, afterMs: 2_000 }),
      said: [`spool_name ${UNNAMED} null ${HERE}`, `spool_discard ${UNNAMED}`],
      notices: [],
    },
  ])('$name', async ({ folders, set, said, notices }) => {
    const r = await rig({ documented: true, open: MEETING in folders ? [{ recordingId: MEETING, cortelId: HERE }] : [], folders });
    set(r);
    await r.made.recover(who());
    expect(r.said).toEqual(said);
    expect(shown()).toEqual(notices);
    expect(toasts.filter((t) => t.kind === 'error')).toEqual([]);
    expect(r.status.get(MEETING)).toBe(MEETING in folders ? 'transcribing' : 'recording');
  });
});

describe('a voice note kept on disk', () => {
  const boxes = (answer = true) => {
    const got: string[] = [];
    return { got, show: (text: string) => (got.push(text), answer) };
  };

  test.each([
    { parts: [0, 1], text: 'buy milk', notice: 'Quillon closed while you were recording a voice note. What you said is in the Ask box.' },
    { parts: [], text: null, notice: 'Quillon closed while you were recording a voice note. No words were heard.' },
  ])('with $parts.length parts gives $text to a box and says so', async ({ parts, text, notice }) => {
    const r = await rig({ folders: { 'voice_note-1-1': { meta: note('voice_note', null), parts } } });
    const box = boxes();
    expect(await r.made.recover(who(), undefined, box.show)).toBe(text);
    expect(box.got).toEqual(text ? [text] : []);
    expect(shown()).toEqual([notice]);
    expect(r.said).toEqual(['spool_discard voice_note-1-1']);
    expect(r.fake.named('transcribeVoice')).toHaveLength(parts.length > 0 ? 1 : 0);
  });

  test.each([
    { name: 'no box takes its words', show: boxes(false).show },
    { name: 'nobody asked for its words', show: undefined },
  ])('when $name, it stays on disk and nothing says its words are anywhere', async ({ show }) => {
    const r = await rig({ folders: { 'voice_note-1-1': { meta: note('voice_note', null), parts: [0] } } });
    expect(await r.made.recover(who(), undefined, show)).toBeNull();
    expect(r.said).toEqual([]);
    expect(toasts).toEqual([]);
  });

  test('two voice notes give their words on two lines; one of another cortel is left', async () => {
    const r = await rig({
      folders: {
        'voice_note-1-1': { meta: note('voice_note', null), parts: [0] },
        'voice_note-1-2': { meta: note('voice_note', null, THERE), parts: [0] },
        'voice_note-1-3': { meta: note('voice_note', null), parts: [0] },
      },
    });
    const box = boxes();
    expect(await r.made.recover(who(), undefined, box.show)).toBe('buy milk\nbuy milk');
    expect(box.got).toEqual(['buy milk\nbuy milk']);
    expect(r.said).toEqual(['spool_discard voice_note-1-1', 'spool_discard voice_note-1-3']);
  });

  test('a reading that fails leaves the voice note on disk', async () => {
    const r = await rig({ folders: { 'voice_note-1-1': { meta: note('voice_note', null), parts: [0] } } });
    r.fake.answer('transcribeVoice', () => {
      throw new TypeError('Failed to fetch');
    });
    expect(await r.made.recover(who(), undefined, boxes().show)).toBeNull();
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

  test.each([
    ['nothing kept', {}, false],
    ['a kept meeting of this cortel', { open: [{ recordingId: MEETING, cortelId: HERE }] }, true],
  ])('a run that finds %s tells the guard whether it finishes a recording', async (_, kept, finishing) => {
    const r = await rig(kept);
    const run = r.made.recover(who());
    expect(await recoveryFinishing()).toBe(finishing);
    await run;
    expect(await recoveryFinishing()).toBe(false);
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
