// Finishing what an earlier run of the program left on disk: meetings whose parts never reached
// the service (or whose stop never did), and voice notes that were never read. The desktop keeps
// the audio in its spool and notes every open meeting; this sends the parts, stops the meeting,
// reads the voice notes, and only then lets the desktop forget them. Nothing here keeps state
// between runs: whatever fails stays on disk for the next run.
import { ApiError, type ApiClient } from '../../api/client';
import { toast } from '../../kit/toast';
import { accountKey } from '../account-key';
import type { Who } from '../host';
import type { Native } from '../native';
import type { Chunk, OpenMeeting, Spooled } from '../records';
import { chunkBody } from './bodies';
import { recoveryBegin } from './counters';
import { transcribe } from './voice-note';

type SpoolNative = Pick<
  Native,
  'openMeetingGet' | 'openMeetingClear' | 'spoolList' | 'spoolRead' | 'spoolAck' | 'spoolDiscard' | 'recordingState'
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
  kept: { list: (who: Who) => Promise<KeptEntry[]>; remove: (id: string) => Promise<void> };
}

/** Kept recordings younger than this are not offered for deletion. */
export const KEPT_AGE_MS = 7 * 24 * 60 * 60 * 1000;

export const OTHER_CORTEL = 'A meeting you recorded in another cortel wasn’t finished. Switch to that cortel to finish it.';
export const CLOSED_MEETING = 'Quillon closed while you were recording. What was saved is being turned into notes.';
const CLOSED_NOTE = 'Quillon closed while you were recording a voice note.';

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

const stopped = (run: Run) => !run.open && run.signals.every((signal) => signal.aborted);

const ascending = (parts: readonly number[]) => [...parts].sort((a, b) => a - b);

function join(run: Run, signal: AbortSignal | undefined): void {
  if (signal) run.signals.push(signal);
  else run.open = true;
}

/** Whether recovery would finish this kept recording for the account and cortel. */
function finishable(entry: Spooled, account: string, cortelId: string): boolean {
  const note = entry.meta;
  if (!note || note.account !== account || note.cortelId !== cortelId) return false;
  return note.kind === 'voice_note' || Boolean(note.recordingId);
}

export function recovery({ native, client, store, go, now = Date.now }: RecoveryDeps): Recovery {
  let current: Run | null = null;
  let tail: Promise<unknown> = Promise.resolve();
  let entering: Promise<unknown> = Promise.resolve();

  async function readParts(entry: Spooled, run: Run, each: (part: Chunk) => Promise<void>): Promise<boolean> {
    for (const index of ascending(entry.parts)) {
      if (stopped(run)) return false;
      await each(await native.spoolRead(entry.id, index));
    }
    return true;
  }

  async function finishMeeting(meeting: KeptMeeting, run: Run, cortelId: string): Promise<void> {
    const id = meeting.recordingId;
    try {
      for (const entry of meeting.spooled) {
        const whole = await readParts(entry, run, async (part) => {
          const body = chunkBody({ mediaType: part.mediaType, contentBase64: part.base64 });
          await client.call('uploadRecordingChunk', { params: { id, seq: part.index }, body });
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
    }
    if (stopped(run)) return;
    for (const entry of meeting.spooled) {
      await native
        .spoolDiscard(entry.id)
        .catch((error: unknown) => console.error(`Could not remove the recording ${entry.id} from Quillon's folder`, error));
    }
    if (meeting.noted) {
      await native
        .openMeetingClear(id)
        .catch((error: unknown) => console.error(`Could not clear the note of the meeting ${id}; it is looked at again later`, error));
    }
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
    await native
      .spoolDiscard(entry.id)
      .catch((error: unknown) => console.error(`Could not remove the recording ${entry.id} from Quillon's folder`, error));
    return text;
  }

  async function work(run: Run, who: Who, account: string | null): Promise<string | null> {
    let open: OpenMeeting[];
    let listing: Spooled[];
    let runningIds: Set<string>;
    try {
      [open, listing] = await Promise.all([native.openMeetingGet(), native.spoolList()]);
      const { captures } = await native.recordingState();
      runningIds = new Set(
        captures.flatMap((capture) => (capture.clock?.kind === 'meeting' && capture.clock.recordingId ? [capture.clock.recordingId] : [])),
      );
    } catch (error) {
      console.error('Could not look for what was being recorded when Quillon closed', error);
      return null;
    }
    if (account === null) return null;

    const meetings = new Map<string, KeptMeeting>();
    for (const entry of open) {
      meetings.set(entry.recordingId, { ...entry, noted: true, spooled: [] });
    }
    const voiceNotes: Spooled[] = [];
    for (const entry of listing) {
      const note = entry.meta;
      if (!note) {
        console.error(`The recording ${entry.id} kept on disk has no readable note, and is left for Settings → Desktop`);
      } else if (note.kind === 'voice_note') {
        voiceNotes.push(entry);
      } else if (!note.recordingId) {
        console.error(`The recording ${entry.id} kept on disk names no meeting, and is left there`);
      } else {
        let meeting = meetings.get(note.recordingId);
        if (!meeting) {
          meeting = { recordingId: note.recordingId, account: note.account, cortelId: note.cortelId, noted: false, spooled: [] };
          meetings.set(note.recordingId, meeting);
        }
        meeting.spooled.push(entry);
      }
    }

    for (const meeting of meetings.values()) {
      if (stopped(run)) return null;
      if (meeting.account !== account || runningIds.has(meeting.recordingId)) continue;
      if (meeting.cortelId === who.id) await finishMeeting(meeting, run, who.id);
      else toast(OTHER_CORTEL, { id: 'other-cortel-meeting' });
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
        return listing
          .filter((entry) => now() - entry.modifiedMs > KEPT_AGE_MS && (account === null || !finishable(entry, account, who.id)))
          .map((entry) => ({ id: entry.id, savedAtMs: entry.modifiedMs }));
      },
      remove: async (id) => {
        await native.spoolDiscard(id);
      },
    },
  };
}
