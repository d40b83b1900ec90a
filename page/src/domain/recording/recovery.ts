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
import { accountKey, captureDeviceId } from '../../bridge/account-key';
import type { Who } from '../../bridge/host';
import type { Native } from '../../bridge/native';
import type { Chunk, OpenMeeting, Spooled } from '../../bridge/records';
import { chunkBody } from './bodies';
import { type RecoveryCount, recoveryBegin } from './counters';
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
  /** Finishes what an earlier run left for `who`. The words of kept voice notes go to `show`, which
   * answers whether a box took them; a voice note is let go only then. Without it voice notes
   * wait. Gives the words shown. */
  recover: (who: Who, stop?: AbortSignal, show?: (text: string) => boolean) => Promise<string | null>;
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
export const SAVED_APART_UNFOUND =
  'Quillon couldn’t find a meeting you recorded when the rest of its audio came, so that audio is saved as a meeting of its own.';
/** The stretches of a recovered meeting's audio that neither the service nor the disk has. */
export const missingAudio = (stretches: string) =>
  `Quillon closed while it couldn’t keep a meeting you recorded on this computer, so its audio from ${stretches} is missing from the notes.`;
export const UNSAVED =
  'Part of a meeting you recorded couldn’t be saved to Quillon. It stays on this computer until you delete it in Settings → Desktop.';

/** Where the page keeps the kept recordings that couldn't be saved anywhere, so they are shown
 * for deleting instead of being sent again on every run. */
export const UNSAVED_KEY = 'qv.recording.unsaved';

/** A meeting this computer opened for a kept recording that never learned it opened no earlier
 * than this before the capture began (the capture starts first, the service answers after). */
const OPENED_BEFORE_MS = 5_000;

/** The length of a meeting's chunk when no part of it is left to measure. */
const CHUNK_MS = 30_000;

interface KeptMeeting {
  recordingId: string;
  account: string | null;
  cortelId: string | null;
  noted: boolean;
  spooled: Spooled[];
}

/** A meeting this computer opened that is still recording and that nothing known names. */
interface Stray {
  recordingId: string;
  openedMs: number;
}

interface Run {
  key: string;
  /** The count of the caller that began it: told once it finds a recording to finish. */
  counted: RecoveryCount;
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

/** A time into a recording as minutes and seconds, the minutes not wrapping at an hour ("75:03"). */
function elapsed(ms: number): string {
  const seconds = Math.floor(ms / 1000);
  return `${String(Math.floor(seconds / 60)).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')}`;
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
    const { recording } = await client.call('startRecording', {
      body: { surface: 'desktop', consent: true, noticeSent: false, deviceId: captureDeviceId(store) },
    });
    return recording.id;
  }

  /** Ends a meeting at the service, so none stays recording once its audio went elsewhere or it
   * never had any; false when that has to wait for the next run. */
  async function endMeeting(id: string): Promise<boolean> {
    try {
      await client.call('stopRecording', { params: { id } });
    } catch (error) {
      if (settled(error)) return true;
      console.error(`Could not end the meeting ${id} at the server; trying again later`, error);
      return false;
    }
    return true;
  }

  /** The numbers of the parts the service holds of a meeting; none when it can't say. */
  async function received(id: string): Promise<Set<number> | null> {
    try {
      return new Set((await client.call('recordingChunks', { params: { id } })).chunks);
    } catch (error) {
      console.error(`Could not ask which parts of the meeting ${id} the server holds`, error);
      return null;
    }
  }

  /** Names the meeting of each kept recording on disk, so a crash from here on sends it there again;
   * with none, gives them to the cortel alone. */
  async function name(spooled: readonly Spooled[], recordingId: string | null, cortelId: string): Promise<Spooled[]> {
    for (const entry of spooled) await native.spoolName(entry.id, recordingId, cortelId);
    return spooled.map((entry) => ({ ...entry, meta: entry.meta && { ...entry.meta, recordingId, cortelId } }));
  }

  /** The parts the service did not take go to a meeting of their own. They are given back to the
   * cortel on disk first, so a disk that refuses writes opens nothing, and a crash from here on
   * finds this computer's new meeting for them. When none can be opened for good, they stay on
   * disk with the notice, for the person to delete. */
  async function saveApart(left: Spooled[], run: Run, cortelId: string, why: unknown): Promise<void> {
    try {
      await name(left, null, cortelId);
    } catch (error) {
      console.error('Could not save the rest of a meeting that had ended; trying again later', error);
      return;
    }
    let fresh: string;
    try {
      fresh = await openMeeting();
    } catch (error) {
      if (refusedForGood(error)) {
        console.error('The audio of a meeting that had ended could not be saved as a meeting of its own', error);
        keepUnsaved(left);
      } else {
        console.error('Could not save the rest of a meeting that had ended; trying again later', error);
      }
      return;
    }
    let named: Spooled[];
    try {
      named = await name(left, fresh, cortelId);
    } catch (error) {
      console.error('Could not keep on disk which meeting the rest of a meeting goes to; trying again later', error);
      await endMeeting(fresh);
      return;
    }
    const ended = why instanceof ApiError && why.status === 409;
    toast(ended ? SAVED_APART : SAVED_APART_UNFOUND, {
      id: `saved-apart-${fresh}`,
      action: { label: 'Open meeting', onClick: () => go(`#/meeting/${fresh}`) },
    });
    await finishMeeting({ recordingId: fresh, account: null, cortelId, noted: false, spooled: named }, run, cortelId, false);
  }

  function keepUnsaved(left: readonly Spooled[]): void {
    markUnsaved(left.map((entry) => entry.id));
    toast.error(UNSAVED, { id: `unsaved-${left[0]?.id ?? ''}` });
  }

  /** Says which stretches of a meeting's audio neither the service nor this computer has: parts
   * the disk refused and a crash took from memory. */
  async function tellMissing(meeting: KeptMeeting, partMs: number | null): Promise<void> {
    const id = meeting.recordingId;
    const held = await received(id);
    if (held === null) return;
    for (const entry of meeting.spooled) for (const index of entry.parts) held.add(index);
    const last = Math.max(-1, ...held);
    const stretches: string[] = [];
    for (let index = 0; index <= last; index += 1) {
      if (held.has(index)) continue;
      let end = index;
      while (end + 1 <= last && !held.has(end + 1)) end += 1;
      const ms = partMs ?? CHUNK_MS;
      stretches.push(`${elapsed(index * ms)} to ${elapsed((end + 1) * ms)}`);
      index = end;
    }
    if (stretches.length === 0) return;
    console.error(`Parts of the meeting ${id} are neither at the server nor on this computer`);
    toast.error(missingAudio(stretches.join(' and ')), {
      id: `missing-${id}`,
      action: { label: 'Open meeting', onClick: () => go(`#/meeting/${id}`) },
    });
  }

  /** Sends a kept meeting's parts, each under its own number (a repeat of one the service already
   * has replaces it rather than adding to it), stops the meeting and clears the disk. A meeting
   * the service settled keeps every part it neither took now nor holds from before: they are
   * saved apart when `apart` allows, else kept with the notice, and the meeting is ended. A part
   * the service refuses for what it is stays on disk with the notice, and the rest of the meeting
   * is finished without it. */
  async function finishMeeting(meeting: KeptMeeting, run: Run, cortelId: string, apart = true): Promise<void> {
    const id = meeting.recordingId;
    const taken = new Map<string, Set<number>>(meeting.spooled.map((entry) => [entry.id, new Set<number>()]));
    const refused = new Set<string>();
    let partMs: number | null = null;
    try {
      for (const entry of meeting.spooled) {
        const whole = await readParts(entry, run, async (part) => {
          if (part.endMs > part.startMs) partMs ??= part.endMs - part.startMs;
          const body = chunkBody(part);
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
      const untaken = meeting.spooled
        .map((entry) => ({ ...entry, parts: entry.parts.filter((index) => !taken.get(entry.id)!.has(index)) }))
        .filter((entry) => entry.parts.length > 0);
      // A part sent before a crash may be there already, its answer lost with the program: the
      // service has it, so it is delivered, never saved a second time elsewhere.
      const held = untaken.length > 0 ? await received(id) : null;
      const left: Spooled[] = [];
      try {
        for (const entry of untaken) {
          for (const index of entry.parts.filter((part) => held?.has(part))) {
            await native.spoolAck(entry.id, index);
            taken.get(entry.id)!.add(index);
          }
          const rest = entry.parts.filter((part) => !held?.has(part));
          if (rest.length > 0) left.push({ ...entry, parts: rest });
        }
      } catch (acked) {
        console.error(`Could not finish the meeting ${id} that was being recorded when Quillon closed; trying again later`, acked);
        return;
      }
      if (left.length > 0) {
        // The meeting took no more of its audio: these parts never reached it and are never deleted.
        console.error(`The meeting ${id} took no more of its audio`);
        if (!(await endMeeting(id))) return;
        if (meeting.noted) await clearNote(id);
        if (apart) await saveApart(left, run, cortelId, error);
        else keepUnsaved(left);
        return;
      }
    }
    if (stopped(run)) return;
    // A meeting of its own holds the end of another's audio: what comes before is in that one.
    if (apart) await tellMissing(meeting, partMs);
    for (const entry of meeting.spooled) if (!refused.has(entry.id)) await discard(entry);
    if (refused.size > 0) keepUnsaved(meeting.spooled.filter((entry) => refused.has(entry.id)));
    if (meeting.noted) await clearNote(id);
  }

  /** The meetings this computer opened that are still recording and that nothing known names,
   * opened no earlier than a little before `sinceMs`, earliest first. None when a start of this
   * run is still waiting for its answer: its meeting would look the same, so all wait. */
  async function strays(known: ReadonlySet<string>, sinceMs: number): Promise<Stray[] | null> {
    const device = captureDeviceId(store);
    const { items } = await client.call('listSourceItems', { params: { id: 'rec' } });
    const found: Stray[] = [];
    for (const item of items) {
      const recordingId = item.link.kind === 'meeting' ? item.link.recordingId : null;
      const openedMs = Date.parse(item.at);
      if (!recordingId || known.has(recordingId) || !(openedMs >= sinceMs - OPENED_BEFORE_MS)) continue;
      const { recording } = await client.call('getRecording', { params: { id: recordingId } });
      if (recording.status === 'recording' && recording.surface === 'desktop' && recording.deviceId === device) {
        found.push({ recordingId, openedMs });
      }
    }
    const { captures } = await native.recordingState();
    if (captures.some((capture) => capture.kind === 'meeting' && capture.clock === null)) return null;
    const running = new Set(captures.map((capture) => capture.clock?.recordingId));
    return found.filter((stray) => !running.has(stray.recordingId)).sort((a, b) => a.openedMs - b.openedMs);
  }

  /** A kept meeting that never learned its meeting goes to the one this computer opened for it
   * (the earliest still recording, opened after the capture began), or to a new one when it has
   * parts. Given to the cortel on disk first, so nothing is opened while the disk refuses writes;
   * what was opened is ended when naming it fails. False when it waits for the next run. */
  async function finishUnnamed(entry: Spooled, found: Stray[], run: Run, cortelId: string): Promise<boolean> {
    try {
      await name([entry], null, cortelId);
    } catch (error) {
      console.error(`Could not keep the recording ${entry.id} on disk for its meeting; trying again later`, error);
      return false;
    }
    const began = capturedAtMs(entry.id) ?? 0;
    const mine = found.findIndex((stray) => stray.openedMs >= began - OPENED_BEFORE_MS);
    const matched = mine >= 0 ? found.splice(mine, 1)[0]!.recordingId : null;
    if (entry.parts.length === 0) {
      // Killed before the first part: nothing to send, and its meeting (if one was opened) ends empty.
      if (matched !== null && !(await endMeeting(matched))) return false;
      await discard(entry);
      return true;
    }
    let recordingId: string;
    try {
      recordingId = matched ?? (await openMeeting());
    } catch (error) {
      console.error(`Could not find the meeting of the recording ${entry.id} kept on disk; trying again later`, error);
      return false;
    }
    let spooled: Spooled[];
    try {
      spooled = await name([entry], recordingId, cortelId);
    } catch (error) {
      console.error(`Could not keep on disk which meeting the recording ${entry.id} goes to; trying again later`, error);
      if (matched === null) await endMeeting(recordingId);
      return false;
    }
    await finishMeeting({ recordingId, account: null, cortelId, noted: false, spooled }, run, cortelId);
    return true;
  }

  /** Reads a kept voice note: its words ('' when none were heard), or null when that failed. */
  async function readVoiceNote(entry: Spooled, run: Run): Promise<string | null> {
    try {
      const chunks: Parameters<typeof transcribe>[0][number][] = [];
      const whole = await readParts(entry, run, async (part) => void chunks.push(part));
      if (!whole) return null;
      return chunks.length > 0 ? await transcribe(chunks, client) : '';
    } catch (error) {
      console.error(`Could not read the voice note ${entry.id} that was recorded when Quillon closed; trying again later`, error);
      return null;
    }
  }

  /** Reads the kept voice notes and hands their words to `show` at once; each is let go only once
   * its words reached a box (or none were heard). */
  async function finishVoiceNotes(entries: readonly Spooled[], run: Run, show: (text: string) => boolean): Promise<string | null> {
    const read: { entry: Spooled; text: string }[] = [];
    for (const entry of entries) {
      if (stopped(run)) return null;
      const text = await readVoiceNote(entry, run);
      if (text !== null) read.push({ entry, text });
    }
    if (stopped(run)) return null;
    const joined = read.flatMap(({ text }) => (text ? [text] : [])).join('\n');
    const shown = joined !== '' && show(joined);
    for (const { entry, text } of read) {
      if (text && !shown) continue;
      toast(`${CLOSED_NOTE}${text ? ' What you said is in the Ask box.' : ' No words were heard.'}`, { id: `closed-note-${entry.id}` });
      await discard(entry);
    }
    if (joined && !shown) console.error('The words of a voice note kept on disk reached no box, so it is kept for the next run');
    return shown ? joined : null;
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

  async function work(run: Run, who: Who, account: string | null, show: ((text: string) => boolean) | undefined): Promise<string | null> {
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
      if (meeting.cortelId === who.id) {
        run.counted.finishing();
        await finishMeeting(meeting, run, who.id);
      } else toast(OTHER_CORTEL, { id: 'other-cortel-meeting' });
    }
    // Killed before the service answered the start: the audio finds the meeting this computer
    // opened for it, or a new one. Meetings this computer opened that nothing kept claims are
    // ended then, so none stays recording for good.
    const unnamedMine = ofAccount(unnamedOnes, account, who.id);
    if (unnamedMine.length > 0 && !stopped(run)) {
      run.counted.finishing();
      const since = Math.min(...unnamedMine.map((entry) => capturedAtMs(entry.id) ?? 0));
      let opened: Stray[] | null = null;
      try {
        opened = await strays(new Set([...meetings.keys(), ...running]), since);
      } catch (error) {
        console.error('Could not look for the meetings this computer opened; trying again later', error);
      }
      if (opened !== null) {
        let all = true;
        for (const entry of unnamedMine) {
          if (stopped(run)) return null;
          all = (await finishUnnamed(entry, opened, run, who.id)) && all;
        }
        for (const stray of all ? opened : []) {
          if (stopped(run)) return null;
          if (await endMeeting(stray.recordingId)) console.error(`The meeting ${stray.recordingId} this computer opened was claimed by nothing kept, and is ended`);
        }
      }
    }
    if (!show) return null;
    const mine = voiceNotes.filter((entry) => entry.meta?.account === account && entry.meta.cortelId === who.id);
    if (mine.length > 0) run.counted.finishing();
    return finishVoiceNotes(mine, run, show);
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
  async function enter(
    who: Who,
    signal: AbortSignal | undefined,
    show: ((text: string) => boolean) | undefined,
    counted: RecoveryCount,
  ): Promise<Run> {
    const account = await keyOf(who.userId);
    const key = `${account ?? ''}/${who.id}`;
    if (current && current.key === key) {
      join(current, signal);
      counted.end();
      return current;
    }
    const run: Run = { key, counted, signals: [], open: false, result: Promise.resolve(null) };
    join(run, signal);
    // Runs never overlap: each begins once the one asked before it has ended.
    run.result = tail
      .then(() => (stopped(run) ? null : work(run, who, account, show)))
      .finally(() => {
        counted.end();
        if (current === run) current = null;
      });
    tail = run.result.catch(() => {});
    current = run;
    return run;
  }

  function recover(who: Who, signal?: AbortSignal, show?: (text: string) => boolean): Promise<string | null> {
    // Counted from the moment it is asked for, so a cortel switch waits for it to look.
    const counted = recoveryBegin();
    // Callers are let in one by one, so two that ask at once see each other's run.
    const entered = entering.then(() => enter(who, signal, show, counted));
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
