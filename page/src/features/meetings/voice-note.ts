// Reading the words of a voice note that the service is still transcribing: tries after 30 s,
// then 60 s, 120 s and 300 s (and every 300 s after), sooner when the computer comes back
// online, until the words come or the note is gone.
import { ApiError } from '../../api/client';

export const VOICE_NOTE_WAITS_MS: readonly number[] = [30_000, 60_000, 120_000, 300_000];

export interface KeptVoiceNote {
  /** The recording id of the voice note. */
  id: string;
  /** Reads its words; the empty text when no words were heard. */
  read: () => Promise<string>;
  /** Hands the voice note over; `delivered` when its words reached the person. */
  handOver: (delivered: boolean) => Promise<void>;
}

export type VoiceNoteOutcome = { words: string } | { gone: true };

/** The reader working on each recording id: a newer one takes over from an older one. */
const readers = new Map<string, AbortController>();

function waitOrOnline(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      window.removeEventListener('online', done);
      signal.removeEventListener('abort', done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    window.addEventListener('online', done);
    signal.addEventListener('abort', done);
  });
}

/** Reads the words once they are there; null when stopped (or another reader took over). */
export async function readVoiceNoteLater(note: KeptVoiceNote, stop: AbortSignal): Promise<VoiceNoteOutcome | null> {
  readers.get(note.id)?.abort();
  const mine = new AbortController();
  readers.set(note.id, mine);
  const ended = () => stop.aborted || mine.signal.aborted;
  stop.addEventListener('abort', () => mine.abort(), { once: true });
  try {
    for (let attempt = 0; ; attempt++) {
      await waitOrOnline(VOICE_NOTE_WAITS_MS[Math.min(attempt, VOICE_NOTE_WAITS_MS.length - 1)]!, mine.signal);
      if (ended()) return null;
      try {
        const words = await note.read();
        return ended() ? null : { words };
      } catch (error) {
        if (ended()) return null;
        if (error instanceof ApiError && (error.status === 403 || error.status === 404)) return { gone: true };
        console.error('Quillon could not read the words of a voice note yet', error);
      }
    }
  } finally {
    if (readers.get(note.id) === mine) readers.delete(note.id);
  }
}
