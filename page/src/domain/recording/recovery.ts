// Finishing what an earlier run of the program left on disk: meetings whose parts never reached
// the service (or whose stop never did), and voice notes that were never read. The desktop keeps
// the audio in its spool and notes every open meeting; this sends the parts, stops the meeting,
// reads the voice notes, and only then lets the desktop forget them. Audio the service did not
// take stays on disk: parts a meeting refused because it had ended go to a meeting of their own,
// a kept meeting that never learned its meeting is matched to the one the service opened for it
// (or given a new one), and what can't be saved anywhere is kept with a notice until the person
// deletes it. Whatever fails stays on disk for the next run.
import { ApiError, type ApiClient } from '../../api/client';
import { z } from '../../api/shapes';
import { readStored } from '../../kit/storage';
import { toast } from '../../kit/toast';
import { accountKey } from '../../shell/account-key';
import type { Who } from '../../shell/host';
import type { Native } from '../../shell/native';
import type { Chunk, OpenMeeting, Spooled } from '../../shell/records';
import { chunkBody } from './bodies';
import { recoveryBegin } from './counters';
import { transcribe } from './voice-note';

type SpoolNative = Pick<
  Native,
  'openMeetingGet' | 'openMeetingClear' | 'spoolList' | 'spoolRead' | 'spoolAck' | 'spoolDiscard' | 'spoolName' | 'recordingState'
>;

export interface RecoveryDeps {
  native: SpoolNative;
  client: ApiClient;
  /** Where the account key's salt is kept. */
  store: Pick<Storage, 'getItem' | 'setItem'>;
  /** Goes to a page of the app, by its hash. */
  go: (hash: string) => void;
  now?: () => number;
}

export interface KeptEntry {
  id: string;
  savedAtMs: number;
}

export interface Recovery {
  recover: (who: Who, stop?: AbortSignal) => Promise<string | null>;
  kept: {
    list: (who: Who) => Promise<KeptEntry[]>;
    remove: (id: string) => Promise<void>;
    /** How many recordings an earlier run left that recovery is still to finish for this person and cortel. */
    waiting: (who: Who) => Promise<number>;
  };
}

/** Kept recordings younger than this are not offered for deletion. */
export const KEPT_AGE_MS = 7 * 24 * 60 * 60 * 1000;

export const OTHER_CORTEL = 'A meeting you recorded in another cortel wasn’t finished. Switch to that cortel to finish it.';
export const CLOSED_MEETING = 'Quillon closed while you were recording. What was saved is being turned into notes.';
const CLOSED_NOTE = 'Quillon closed while you were recording a voice note.';
export const SAVED_APART =
  'A meeting you recorded had already ended at Quillon when the rest of its audio came, so that audio is saved as a meeting of its own.';
export const UNSAVED =
  'Part of a meeting you recorded couldn’t be saved to Quillon. It stays on this computer until you delete it in Settings → Desktop.';

/** Where the page keeps the kept recordings that couldn't be saved anywhere, so they are shown
 * for deleting instead of being sent again on every run. */
export const UNSAVED_KEY = 'qv.recording.unsaved';

/** A service's recording of a kept meeting that never learned it opened this long after the
 * capture began (the capture starts first, the service answers after). */
const OPENED_WITHIN_MS = 120_000;

interface KeptMeeting {
  recordingId: string;
  account: string | null;
  cortelId: string | null;
  noted: boolean;
  spooled: Spooled[];
}

interface Run {
  key: string;
  signals: AbortSignal[];
  /** A caller without a signal waits for this run, so it never counts as stopped. */
  open: boolean;
  result: Promise<string | null>;
}

/** Answers that settle a meeting for good: gone, not this person's, or stopped already. */
const settled = (error: unknown) => error instanceof ApiError && [403, 404, 409].includes(error.status);

/** A part the service refuses for what it is (not for where it was sent): sending it again, to
 * this meeting or another, is refused the same way. */
const refusedPart = (error: unknown) => error instanceof ApiError && [400, 422].includes(error.status);

/** A refusal to start a meeting that asking again won't change (not a sign-in, a pause or the server's own trouble). */
const refusedForGood = (error: unknown) =>
  error instanceof ApiError && error.status >= 400 && error.status < 500 && ![401, 408, 429].includes(error.status);

/** When the capture of a kept recording began, from its id ("meeting-{ms}-{n}"). */
function capturedAtMs(spoolId: string): number | null {
  const ms = /^[a-z_]+-(\d+)-\d+$/.exec(spoolId)?.[1];
  return ms === undefined ? null : Number(ms);
}

const stopped = (run: Run) => !run.open && run.signals.every((signal) => signal.aborted);

const ascending = (parts: readonly number[]) => [...parts].sort((a, b) => a - b);

function join(run: Run, signal: AbortSignal | undefined): void {
  if (signal) run.signals.push(signal);
  else run.open = true;
}

/** A kept meeting that never learned its meeting: it belongs to whoever's account it was
 * recorded in, and goes to the cortel that person is in now. */
function unnamed(entry: Spooled, account: string): boolean {
  const note = entry.meta;
  return Boolean(note && note.kind === 'meeting' && !note.recordingId && note.account === account);
}

/** Whether recovery would finish this kept recording for the account and cortel. */
function finishable(entry: Spooled, account: string, cortelId: string, unsaved: ReadonlySet<string>): boolean {
  const note = entry.meta;
  if (!note || unsaved.has(entry.id)) return false;
  if (unnamed(entry, account) && (note.cortelId === null || note.cortelId === cortelId)) return true;
  if (note.account !== account || note.cortelId !== cortelId) return false;
  return note.kind === 'voice_note' || Boolean(note.recordingId);
}

export function recovery({ native, client, store, go, now = Date.now }: RecoveryDeps): Recovery {
  let current: Run | null = null;
  let tail: Promise<unknown> = Promise.resolve();
  let entering: Promise<unknown> = Promise.resolve();

  function unsavedIds(): Set<string> {
    const kept = readStored(UNSAVED_KEY, z.array(z.unknown()), [], store);
    return new Set(kept.filter((id): id is string => typeof id === 'string'));
  }

  function markUnsaved(ids: readonly string[], forget = false): void {
    const kept = unsavedIds();
    for (const id of ids) {
      if (forget) kept.delete(id);
      else kept.add(id);
    }
    try {
      store.setItem(UNSAVED_KEY, JSON.stringify([...kept]));
    } catch (error) {
      console.error('Could not note which kept recordings couldn’t be saved', error);
    }
  }

  async function readParts(entry: Spooled, run: Run, each: (part: Chunk) => Promise<void>): Promise<boolean> {
    for (const index of ascending(entry.parts)) {
      if (stopped(run)) return false;
      await each(await native.spoolRead(entry.id, index));
    }
    return true;
  }

  const discard = (entry: Spooled) =>
    native
      .spoolDiscard(entry.id)
      .catch((error: unknown) => console.error(`Could not remove the recording ${entry.id} from Quillon's folder`, error));

  const clearNote = (id: string) =>
    native
      .openMeetingClear(id)
      .catch((error: unknown) => console.error(`Could not clear the note of the meeting ${id}; it is looked at again later`, error));

  /** Opens a meeting at the service for audio that has none, as the recorder opens one. */
  async function openMeeting(): Promise<string> {
    const { recording } = await client.call('startRecording', { body: { surface: 'desktop', consent: true, noticeSent: false } });
    return recording.id;
  }

  /** Names the meeting of each kept recording on disk, so a crash from here on sends it there again. */
  async function name(spooled: readonly Spooled[], recordingId: string, cortelId: string): Promise<Spooled[]> {
    for (const entry of spooled) await native.spoolName(entry.id, recordingId, cortelId);
    return spooled.map((entry) => ({ ...entry, meta: entry.meta && { ...entry.meta, recordingId, cortelId } }));
  }

  /** The parts the service did not take go to a meeting of their own. When none can be opened
   * for good, they stay on disk with the notice, for the person to delete. */
  async function saveApart(left: Spooled[], run: Run, cortelId: string): Promise<void> {
    let fresh: string;
    let named: Spooled[];
    try {
      fresh = await openMeeting();
      named = await name(left, fresh, cortelId);
    } catch (error) {
      if (refusedForGood(error)) {
        console.error('The audio of a meeting that had ended could not be saved as a meeting of its own', error);
        keepUnsaved(left);
      } else {
        console.error('Could not save the rest of a meeting that had ended; trying again later', error);
      }
      return;
    }
    toast(SAVED_APART, {
      id: `saved-apart-${fresh}`,
      action: { label: 'Open meeting', onClick: () => go(`#/meeting/${fresh}`) },
    });
    await finishMeeting({ recordingId: fresh, account: null, cortelId, noted: false, spooled: named }, run, cortelId, false);
  }

  function keepUnsaved(left: readonly Spooled[]): void {
    markUnsaved(left.map((entry) => entry.id));
    toast.error(UNSAVED, { id: `unsaved-${left[0]?.id ?? ''}` });
  }

  /** Sends a kept meeting's parts, each under its own number (a repeat of one the service already
   * has replaces it rather than adding to it), stops the meeting and clears the disk. A meeting
   * the service settled keeps every part it did not take: they are saved apart when `apart`
   * allows, else kept with the notice. A part the service refuses for what it is stays on disk
   * with the notice, and the rest of the meeting is finished without it. */
  async function finishMeeting(meeting: KeptMeeting, run: Run, cortelId: string, apart = true): Promise<void> {
    const id = meeting.recordingId;
    const taken = new Map<string, Set<number>>(meeting.spooled.map((entry) => [entry.id, new Set<number>()]));
    const refused = new Set<string>();
    try {
      for (const entry of meeting.spooled) {
        const whole = await readParts(entry, run, async (part) => {
          const body = chunkBody({ mediaType: part.mediaType, contentBase64: part.base64 });
          try {
            await client.call('uploadRecordingChunk', { params: { id, seq: part.index }, body });
          } catch (error) {
            if (!refusedPart(error)) throw error;
            console.error(`Part ${part.index} of the meeting ${id} is refused by the server and kept on this computer`, error);
            refused.add(entry.id);
            return;
          }
          taken.get(entry.id)!.add(part.index);
          await native.spoolAck(entry.id, part.index);
        });
        if (!whole) return;
      }
      const { recording } = await client.call('getRecording', { params: { id } });
      if (recording.status === 'recording') {
        await client.call('stopRecording', { params: { id } });
        toast(CLOSED_MEETING, {
          id: `closed-meeting-${id}`,
          action: { label: 'Open meeting', onClick: () => go(`#/meeting/${id}`) },
        });
      }
    } catch (error) {
      if (!settled(error)) {
        console.error(`Could not finish the meeting ${id} that was being recorded when Quillon closed; trying again later`, error);
        return;
      }
      // A settled answer speaks for the session's cortel, which another window may have switched:
      // the audio goes only when that is the meeting's own.
      let sessionCortel: string | null = null;
      try {
        sessionCortel = (await client.call('getSession')).cortel.id;
      } catch (asked) {
        console.error('Could not tell which cortel the session is in', asked);
      }
      if (stopped(run) || sessionCortel !== cortelId) {
        console.error(`The answer about the meeting ${id} came from another cortel, so it is kept for its own`);
        return;
      }
      const left = meeting.spooled
        .map((entry) => ({ ...entry, parts: entry.parts.filter((index) => !taken.get(entry.id)!.has(index)) }))
        .filter((entry) => entry.parts.length > 0);
      if (left.length > 0) {
        // The meeting is over at the service, but these parts never reached it: never deleted.
        console.error(`The meeting ${id} had ended before the rest of its audio came`);
        if (meeting.noted) await clearNote(id);
        if (apart) await saveApart(left, run, cortelId);
        else keepUnsaved(left);
        return;
      }
    }
    if (stopped(run)) return;
    for (const entry of meeting.spooled) if (!refused.has(entry.id)) await discard(entry);
    if (refused.size > 0) keepUnsaved(meeting.spooled.filter((entry) => refused.has(entry.id)));
    if (meeting.noted) await clearNote(id);
  }

  /** The service's recording of a kept meeting that never learned it: the desktop meeting still
   * recording that opened closest after the capture began and that nothing else names; or a new
   * one when there is none. */
  async function meetingFor(entry: Spooled, known: ReadonlySet<string>): Promise<string> {
    const began = capturedAtMs(entry.id);
    if (began !== null) {
      const { items } = await client.call('listSourceItems', { params: { id: 'rec' } });
      const near = items
        .flatMap((item) => {
          const opened = Date.parse(item.at);
          const recordingId = item.link.kind === 'meeting' ? item.link.recordingId : null;
          return recordingId && !known.has(recordingId) && opened >= began - 5_000 && opened <= began + OPENED_WITHIN_MS
            ? [{ recordingId, off: Math.abs(opened - began) }]
            : [];
        })
        .sort((a, b) => a.off - b.off);
      for (const { recordingId } of near) {
        const { recording } = await client.call('getRecording', { params: { id: recordingId } });
        if (recording.status === 'recording' && recording.surface === 'desktop') return recordingId;
      }
    }
    return openMeeting();
  }

  async function readVoiceNote(entry: Spooled, run: Run): Promise<string | null> {
    let text: string;
    try {
      const chunks: Parameters<typeof transcribe>[0][number][] = [];
      const whole = await readParts(entry, run, async (part) => {
        chunks.push({ seq: part.index, mediaType: part.mediaType, contentBase64: part.base64, last: part.last });
      });
      if (!whole) return null;
      text = chunks.length > 0 ? await transcribe(chunks, client) : '';
    } catch (error) {
      console.error(`Could not read the voice note ${entry.id} that was recorded when Quillon closed; trying again later`, error);
      return null;
    }
    if (stopped(run)) return null;
    toast(`${CLOSED_NOTE}${text ? ' What you said is in the Ask box.' : ' No words were heard.'}`, { id: `closed-note-${entry.id}` });
    // The words are out now: a folder that stays is read again next time rather than lost.
    await discard(entry);
    return text;
  }

  /** What an earlier run left on disk and in the open meetings note, sorted into meetings (by the
   * service's recording id), kept meetings that never learned theirs, and voice notes. */
  async function look(): Promise<{ meetings: Map<string, KeptMeeting>; unnamedOnes: Spooled[]; voiceNotes: Spooled[]; running: Set<string> }> {
    const [open, listing] = await Promise.all([native.openMeetingGet(), native.spoolList()]);
    const { captures } = await native.recordingState();
    const running = new Set(
      captures.flatMap((capture) => (capture.clock?.kind === 'meeting' && capture.clock.recordingId ? [capture.clock.recordingId] : [])),
    );
    const unsaved = unsavedIds();
    const meetings = new Map<string, KeptMeeting>();
    for (const entry of open) {
      meetings.set(entry.recordingId, { ...entry, noted: true, spooled: [] });
    }
    const unnamedOnes: Spooled[] = [];
    const voiceNotes: Spooled[] = [];
    for (const entry of listing) {
      const note = entry.meta;
      if (unsaved.has(entry.id)) continue;
      if (!note) {
        console.error(`The recording ${entry.id} kept on disk has no readable note, and is left for Settings → Desktop`);
      } else if (note.kind === 'voice_note') {
        voiceNotes.push(entry);
      } else if (!note.recordingId) {
        unnamedOnes.push(entry);
      } else {
        let meeting = meetings.get(note.recordingId);
        if (!meeting) {
          meeting = { recordingId: note.recordingId, account: note.account, cortelId: note.cortelId, noted: false, spooled: [] };
          meetings.set(note.recordingId, meeting);
        }
        meeting.spooled.push(entry);
      }
    }
    // What no longer names a meeting to finish has been settled: a stale "couldn't be saved" goes.
    const listed = new Set(listing.map((entry) => entry.id));
    const gone = [...unsaved].filter((id) => !listed.has(id));
    if (gone.length > 0) markUnsaved(gone, true);
    return { meetings, unnamedOnes, voiceNotes, running };
  }

  const ofAccount = (entries: readonly Spooled[], account: string, cortelId: string) =>
    entries.filter((entry) => unnamed(entry, account) && (entry.meta!.cortelId === null || entry.meta!.cortelId === cortelId));

  async function work(run: Run, who: Who, account: string | null): Promise<string | null> {
    let found: Awaited<ReturnType<typeof look>>;
    try {
      found = await look();
    } catch (error) {
      console.error('Could not look for what was being recorded when Quillon closed', error);
      return null;
    }
    if (account === null) return null;
    const { meetings, unnamedOnes, voiceNotes, running } = found;

    for (const meeting of meetings.values()) {
      if (stopped(run)) return null;
      if (meeting.account !== account || running.has(meeting.recordingId)) continue;
      if (meeting.cortelId === who.id) await finishMeeting(meeting, run, who.id);
      else toast(OTHER_CORTEL, { id: 'other-cortel-meeting' });
    }
    // Killed before the service answered the start: the audio finds the meeting that was opened
    // for it, or a new one, and is named on disk before anything is sent.
    const known = new Set([...meetings.keys(), ...running]);
    for (const entry of ofAccount(unnamedOnes, account, who.id)) {
      if (stopped(run)) return null;
      let spooled: Spooled[];
      try {
        const recordingId = await meetingFor(entry, known);
        known.add(recordingId);
        spooled = await name([entry], recordingId, who.id);
      } catch (error) {
        console.error(`Could not find the meeting of the recording ${entry.id} kept on disk; trying again later`, error);
        continue;
      }
      const recordingId = spooled[0]!.meta!.recordingId!;
      await finishMeeting({ recordingId, account, cortelId: who.id, noted: false, spooled }, run, who.id);
    }
    const texts: string[] = [];
    for (const entry of voiceNotes) {
      if (stopped(run)) return null;
      if (entry.meta?.account !== account || entry.meta.cortelId !== who.id) continue;
      const text = await readVoiceNote(entry, run);
      if (text) texts.push(text);
    }
    return texts.length > 0 ? texts.join('\n') : null;
  }

  async function keyOf(userId: string): Promise<string | null> {
    try {
      return await accountKey(store, userId);
    } catch (error) {
      console.error('Could not work out the account key of the person signed in', error);
      return null;
    }
  }

  /** Joins the current run when it is for the same key, or queues a new one behind it. */
  async function enter(who: Who, signal: AbortSignal | undefined, asked: () => void): Promise<Run> {
    const account = await keyOf(who.userId);
    const key = `${account ?? ''}/${who.id}`;
    if (current && current.key === key) {
      join(current, signal);
      asked();
      return current;
    }
    const run: Run = { key, signals: [], open: false, result: Promise.resolve(null) };
    join(run, signal);
    // Runs never overlap: each begins once the one asked before it has ended.
    run.result = tail
      .then(() => (stopped(run) ? null : work(run, who, account)))
      .finally(() => {
        asked();
        if (current === run) current = null;
      });
    tail = run.result.catch(() => {});
    current = run;
    return run;
  }

  function recover(who: Who, signal?: AbortSignal): Promise<string | null> {
    // Counted from the moment it is asked for, so a cortel switch waits for it.
    const asked = recoveryBegin();
    // Callers are let in one by one, so two that ask at once see each other's run.
    const entered = entering.then(() => enter(who, signal, asked));
    entering = entered.catch(() => {});
    return entered.then((run) => run.result);
  }

  return {
    recover,
    kept: {
      async list(who) {
        const account = await keyOf(who.userId);
        const listing = await native.spoolList();
        const unsaved = unsavedIds();
        return listing
          .filter(
            (entry) =>
              unsaved.has(entry.id) ||
              (now() - entry.modifiedMs > KEPT_AGE_MS && (account === null || !finishable(entry, account, who.id, unsaved))),
          )
          .map((entry) => ({ id: entry.id, savedAtMs: entry.modifiedMs }));
      },
      remove: async (id) => {
        await native.spoolDiscard(id);
        markUnsaved([id], true);
      },
      async waiting(who) {
        const account = await keyOf(who.userId);
        if (account === null) return 0;
        const { meetings, unnamedOnes, voiceNotes, running } = await look();
        const mine = [...meetings.values()].filter(
          (meeting) => meeting.account === account && meeting.cortelId === who.id && !running.has(meeting.recordingId),
        );
        const notes = voiceNotes.filter((entry) => entry.meta?.account === account && entry.meta.cortelId === who.id);
        return mine.length + ofAccount(unnamedOnes, account, who.id).length + notes.length;
      },
    },
  };
}
