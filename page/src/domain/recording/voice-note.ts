// Turning a voice note into words. A voice note is recorded whole and read in one request; a
// reading that fails is tried again on the retry schedule for as long as it takes, and the
// desktop keeps the audio until the words were shown or the service said the note is gone, so
// an unread voice note is never lost.
import { ApiError, type ApiClient } from '../../api/client';
import type { CaptureAdapter, CaptureChunk, CaptureSession } from '../../bridge/host';
import type { CaptureKind } from '../../bridge/records';
import { claim } from './counters';
import { joinedBase64 } from './bodies';
import { retryDelay, wait } from './schedule';
import { handedOver } from './tell';

/** The words of a voice note, trimmed. */
export async function transcribe(chunks: readonly CaptureChunk[], client: ApiClient): Promise<string> {
  const mimeType = chunks[0]?.mediaType ?? 'audio/mp4';
  const fileName = mimeType === 'audio/mp4' ? 'voice.m4a' : 'voice.aac';
  const { text } = await client.call('transcribeVoice', {
    body: { fileName, mimeType, contentBase64: joinedBase64(chunks) },
  });
  return text.trim();
}

/** A voice note whose reading failed, as the ask box's voice input hands it on. */
export interface KeptVoiceNote {
  /** The recording id of the voice note. */
  id: string;
  /** Reads its words again. */
  read: () => Promise<string>;
  /** Hands the voice note over; `delivered` lets the desktop forget its audio. */
  handOver: (delivered: boolean) => Promise<void>;
}

const gone = (error: unknown) => error instanceof ApiError && (error.status === 403 || error.status === 404);

/** Reads a voice note on the retry schedule (the first reading waits too) until it is read, the
 * service says it is gone, the signal aborts or a newer reader of the same note takes over.
 * `show` gives false when no page took the words: the desktop then keeps the voice note. */
export async function readVoiceNoteLater(
  recordingId: string,
  read: () => Promise<string>,
  show: (text: string) => boolean | Promise<boolean>,
  giveUp: () => void,
  signal?: AbortSignal,
): Promise<void> {
  const mine = claim(recordingId);
  for (let attempt = 0; ; attempt++) {
    await wait(retryDelay(attempt), signal);
    if (!mine.current()) return;
    if (signal?.aborted) {
      mine.release();
      return;
    }
    let text: string;
    try {
      text = await read();
    } catch (error) {
      if (gone(error)) {
        console.error(`The voice note ${recordingId} is gone or not this person’s, and is given up`);
        mine.release();
        giveUp();
        return;
      }
      console.error(`Could not read the voice note ${recordingId}; trying again`, error);
      continue;
    }
    mine.release();
    if (signal?.aborted) return;
    if (!(await show(text))) {
      console.error(`The voice note ${recordingId} was read, but there was no page to show it: it is kept`);
    }
    return;
  }
}

/** The chunks the desktop sends again for one held voice note, and when all of them are in. */
export interface Collector {
  chunks: CaptureChunk[];
  add: (chunk: CaptureChunk) => void;
  /** Sets how many chunks are coming; `all` settles once that many are in. */
  expect: (count: number) => void;
  all: Promise<void>;
}

export function collector(): Collector {
  const chunks: CaptureChunk[] = [];
  let expected: number | null = null;
  let complete!: () => void;
  const all = new Promise<void>((resolve) => (complete = resolve));
  const check = () => {
    if (expected !== null && chunks.length >= expected) complete();
  };
  return {
    chunks,
    add: (chunk) => {
      chunks.push(chunk);
      check();
    },
    expect: (count) => {
      expected = count;
      check();
    },
    all,
  };
}

/** A held voice note as attach gives it. */
export interface HeldVoiceNote {
  stopping: boolean;
  session: CaptureSession;
}

/** Shows a voice note's words; `later` when this is not the first reading. False: no page took them. */
export type ShowWords = (text: string, later: boolean) => boolean | Promise<boolean>;

/** Finishes a voice note the desktop still held when a window came back: stops it when it still
 * records, reads the chunks it sent again and shows the words. When any of that fails, the
 * voice note stays held and is read later; the error is passed on. */
export async function finishHeldVoiceNote(
  item: HeldVoiceNote,
  collected: Collector,
  client: ApiClient,
  show: ShowWords,
  signal?: AbortSignal,
): Promise<void> {
  const { session } = item;
  try {
    if (!item.stopping) await session.stop();
    await collected.all;
    const text = await transcribe(collected.chunks, client);
    if (signal?.aborted) return;
    if (await show(text, false)) handedOver(session, true);
  } catch (error) {
    handedOver(session, false);
    void readVoiceNoteLater(
      session.id,
      () => transcribe(collected.chunks, client),
      async (text) => {
        const shown = await show(text, true);
        if (shown) handedOver(session, true);
        return shown;
      },
      () => handedOver(session, true),
      signal,
    );
    throw error;
  }
}

const VOICE: CaptureKind = 'voice_note';

/** Reads the voice notes the desktop still holds for the signed-in cortel (the quick bar does
 * this when its window comes up). Fails with the first error only when every one failed. */
export async function pickUpHeldVoiceNotes(
  capture: CaptureAdapter,
  client: ApiClient,
  show: ShowWords,
  signal?: AbortSignal,
): Promise<void> {
  if (!(await capture.held(VOICE))) return;
  let cortelId: string;
  try {
    cortelId = (await client.call('getSession')).cortel.id;
  } catch (error) {
    if (error instanceof ApiError && error.status === 401) {
      console.error('A voice note is held, but no one is signed in to read it');
      return;
    }
    throw error;
  }
  const collectors = new Map<string, Collector>();
  const collectorOf = (id: string) => {
    let found = collectors.get(id);
    if (!found) collectors.set(id, (found = collector()));
    return found;
  };
  const attached = await capture.attach(cortelId, (chunk, id) => collectorOf(id).add(chunk));
  const notes = attached.filter((item) => item.clock?.kind === VOICE);
  const errors: unknown[] = [];
  for (const note of notes) {
    const collected = collectorOf(note.id);
    collected.expect(note.flushed);
    try {
      await finishHeldVoiceNote(note, collected, client, show, signal);
    } catch (error) {
      console.error('Could not read a voice note that was running when Quillon restarted', error);
      errors.push(error);
    }
  }
  if (notes.length > 0 && errors.length === notes.length) throw errors[0];
}

/** The sentences of a voice note read after the page reloaded while it recorded. */
export const RESTARTED = 'Quillon restarted while you were recording a voice note, so the recording was stopped.';

export function restartNotice(later: boolean, heard: boolean): string {
  if (later) return heard ? 'Your voice note is read. What you said is in the Ask box.' : 'No words were heard in your voice note.';
  return `${RESTARTED} ${heard ? 'What you said is in the Ask box.' : 'No words were heard.'}`;
}

export const RESTART_UNREAD = `${RESTARTED} It couldn’t be read yet. Quillon will try again.`;
