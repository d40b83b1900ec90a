// The ask box's voice input: speech becomes words in the box. On the desktop the recorder
// captures it (live dictation when the service offers it, else one voice note read when done);
// in a browser the page records the microphone itself.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ApiClient } from '../../api/client';
import { base64Of } from '../../kit/base64';
import { play } from '../../kit/sounds';
import { refusalOr } from '../../controller/failures';
import type { RecordingControls } from '../recording/slice';
import type { CaptureAdapter, CaptureChunk, CaptureSession } from '../../bridge/host';
import { handedOver, tellClock } from '../recording/tell';
import { type KeptVoiceNote, transcribe } from '../recording/voice-note';
import type { SocketMaker } from '../recording/speech-socket';
import { type Dictation, type DictationChoice, startDictation } from './dictation';

export type VoicePhase = 'off' | 'starting' | 'listening' | 'reading';

export const NO_WORDS = 'Didn’t catch any words. Try again a little closer to the microphone.';
export const NOT_MADE_OUT = 'Couldn’t make out what you said. Try again.';
export const MIC_NOT_ALLOWED = 'Quillon can’t use your microphone. Allow it for this site in your browser’s settings, then try again.';
export const NO_MIC = 'No microphone found. Connect one and try again.';
export const MIC_FAILED = 'The microphone didn’t start. Try again.';

/** Seconds a live dictation may run, and a recorded voice note. */
export const DICTATION_LIMIT = 120;
export const NOTE_LIMIT = 30;
/** From this many seconds before the limit the time shows "0:25 of 0:30". */
export const LIMIT_WARNING = 5;

export interface VoiceState {
  phase: VoicePhase;
  seconds: number;
  limit: number;
  /** The words heard so far (live dictation only). */
  words: string;
  error: string | null;
  /** The desktop records: its level comes from the recorder. */
  desktop: boolean;
}

export interface VoiceSetup {
  client: ApiClient;
  capture: CaptureAdapter | undefined;
  liveDictation: boolean;
  choice: DictationChoice;
  cortelId: string;
  controls: { current: RecordingControls | null };
  keepNote: (note: KeptVoiceNote) => void;
  /** Takes the words of a voice note whose reading the person stopped waiting for; `handOver`
   * lets the desktop forget the note once the words are somewhere. */
  keepWords: (words: string, handOver: () => void) => void;
  /** Takes the words heard; false when there were none. */
  onWords: (words: string) => void;
  socket?: SocketMaker;
}

/** One way of listening, started: how it ends. */
interface Take {
  /** Ends the recording and gives its words. */
  finish: () => Promise<string>;
  /** Ends it with nothing read. */
  drop: () => void;
  /** Stops waiting for a reading under way without losing it: its words are kept elsewhere. */
  letGo?: () => void;
  level: () => number;
  /** Why the service stopped listening, when it did. */
  stopMessage?: () => string | null;
}

/** The browser's microphone errors in the person's words. */
export function microphoneError(error: unknown): string {
  const name = error instanceof DOMException || error instanceof Error ? error.name : '';
  if (name === 'NotAllowedError' || name === 'SecurityError') return MIC_NOT_ALLOWED;
  if (name === 'NotFoundError' || name === 'OverconstrainedError') return NO_MIC;
  return MIC_FAILED;
}

/** "0:25 of 0:30" once the limit is near, else "0:07". */
export function listenedTime(seconds: number, limit: number): string {
  const clock = (total: number) => `${Math.floor(total / 60)}:${String(total % 60).padStart(2, '0')}`;
  return seconds >= limit - LIMIT_WARNING ? `${clock(seconds)} of ${clock(limit)}` : clock(seconds);
}

/** The level of a piece of microphone sound, 0 to 1, from bytes centred on 128. */
export function soundLevel(samples: Uint8Array): number {
  if (samples.length === 0) return 0;
  let sum = 0;
  for (const sample of samples) sum += ((sample - 128) / 128) ** 2;
  return Math.min(1, Math.sqrt(Math.sqrt(sum / samples.length)) * 1.6);
}

async function desktopDictation(setup: VoiceSetup, capture: CaptureAdapter, onWords: (words: string) => void, onEnded: () => void): Promise<Take> {
  const early: string[] = [];
  let dictation: Dictation | null = null;
  const session = await capture.start('dictation', (chunk) => {
    if (dictation) dictation.audio(chunk.base64);
    else early.push(chunk.base64);
  });
  try {
    dictation = await startDictation(setup.client, setup.choice, { onWords, onEnded }, setup.socket);
  } catch (error) {
    await session.stop().catch(() => {});
    handedOver(session, true);
    throw error;
  }
  for (const piece of early.splice(0)) dictation.audio(piece);
  const open = dictation;
  return {
    finish: async () => {
      await session.stop().catch((error: unknown) => console.error('Quillon could not stop the dictation', error));
      handedOver(session, true);
      return open.end();
    },
    drop: () => {
      open.drop();
      void session.stop().then(() => handedOver(session, true), () => {});
    },
    level: () => session.level?.() ?? 0,
    stopMessage: open.stopMessage,
  };
}

async function desktopNote(setup: VoiceSetup, capture: CaptureAdapter, done: () => void): Promise<Take> {
  const chunks: CaptureChunk[] = [];
  const session: CaptureSession = await capture.start('voice_note', (chunk) => chunks.push(chunk));
  tellClock(session, { kind: 'voice_note', cortelId: setup.cortelId, startedAtMs: Date.now(), pausedMs: 0, pausedSinceMs: null });
  const controls: RecordingControls = { stop: async () => done(), recordingId: null };
  setup.controls.current = controls;
  const release = () => {
    if (setup.controls.current === controls) setup.controls.current = null;
  };
  // Once Done was pressed the note is the person's words: a cancel only stops the waiting.
  let letGo = false;
  return {
    finish: async () => {
      release();
      await session.stop();
      const read = () => transcribe(chunks, setup.client);
      try {
        const words = await read();
        if (letGo) setup.keepWords(words, () => handedOver(session, true));
        else handedOver(session, true);
        return words;
      } catch (error) {
        handedOver(session, false);
        setup.keepNote({ id: session.id, read, handOver: session.handedOver });
        throw new Error(refusalOr(error, NOT_MADE_OUT));
      }
    },
    drop: () => {
      release();
      void session.stop().then(() => handedOver(session, true), () => {});
    },
    letGo: () => {
      letGo = true;
    },
    level: () => session.level?.() ?? 0,
  };
}

async function browserNote(client: ApiClient): Promise<Take> {
  let stream: MediaStream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({ audio: true });
  } catch (error) {
    throw new Error(microphoneError(error));
  }
  const recorder = new MediaRecorder(stream);
  const pieces: Blob[] = [];
  recorder.ondataavailable = (event) => {
    if (event.data.size > 0) pieces.push(event.data);
  };
  const stopped = new Promise<void>((resolve) => recorder.addEventListener('stop', () => resolve(), { once: true }));
  recorder.start();
  const audio = new AudioContext();
  const analyser = audio.createAnalyser();
  analyser.fftSize = 512;
  audio.createMediaStreamSource(stream).connect(analyser);
  const samples = new Uint8Array(analyser.fftSize);
  let level = 0;
  const meter = setInterval(() => {
    analyser.getByteTimeDomainData(samples);
    level = Math.max(soundLevel(samples), level * 0.8);
  }, 90);
  const end = async () => {
    clearInterval(meter);
    if (recorder.state !== 'inactive') recorder.stop();
    await stopped;
    for (const track of stream.getTracks()) track.stop();
    void audio.close().catch(() => {});
  };
  return {
    finish: async () => {
      await end();
      const mimeType = recorder.mimeType || 'audio/webm';
      const bytes = new Uint8Array(await new Blob(pieces, { type: mimeType }).arrayBuffer());
      try {
        const { text } = await client.call('transcribeVoice', { body: { fileName: 'voice.webm', mimeType, contentBase64: base64Of(bytes) } });
        return text.trim();
      } catch (error) {
        throw new Error(refusalOr(error, NOT_MADE_OUT));
      }
    },
    drop: () => void end(),
    level: () => level,
  };
}

/** Ends a take the person no longer waits for: a recording still listening is dropped, one
 * already being read is let go where it can be, so its words are not lost. */
function end(running: Take, phase: VoicePhase): void {
  if (phase === 'reading' && running.letGo) running.letGo();
  else running.drop();
}

const off = (limit: number, desktop: boolean): VoiceState => ({ phase: 'off', seconds: 0, limit, words: '', error: null, desktop });

export interface VoiceInput {
  state: VoiceState;
  start: () => void;
  stop: () => void;
  cancel: () => void;
  level: () => number;
}

/** The voice input of one ask box; a recording still running when the box goes is dropped. */
export function useVoiceInput(setup: VoiceSetup): VoiceInput {
  const desktop = setup.capture !== undefined;
  const live = desktop && setup.liveDictation;
  const limit = live ? DICTATION_LIMIT : NOTE_LIMIT;
  const [state, setState] = useState<VoiceState>(() => off(limit, desktop));
  const latest = useRef(setup);
  latest.current = setup;
  const take = useRef<Take | null>(null);
  const phase = useRef<VoicePhase>('off');
  const asked = useRef<'stop' | 'cancel' | null>(null);
  const timer = useRef<ReturnType<typeof setInterval> | null>(null);
  const gone = useRef(false);

  const change = useCallback((next: Partial<VoiceState>) => {
    if (next.phase) phase.current = next.phase;
    setState((current) => ({ ...current, ...next }));
  }, []);
  const stopTimer = () => {
    if (timer.current !== null) clearInterval(timer.current);
    timer.current = null;
  };

  const fail = useCallback((error: string) => {
    stopTimer();
    take.current = null;
    change({ phase: 'off', error, words: '' });
    play('error');
  }, [change]);

  const stop = useCallback(() => {
    if (phase.current === 'starting') {
      asked.current = 'stop';
      return;
    }
    const running = take.current;
    if (phase.current !== 'listening' || !running) return;
    stopTimer();
    change({ phase: 'reading' });
    play('listened');
    running.finish().then(
      (words) => {
        if (take.current !== running) return;
        take.current = null;
        const stopped = running.stopMessage?.() ?? null;
        if (words.trim() !== '') {
          latest.current.onWords(words.trim());
          change({ phase: 'off', words: '', error: stopped });
        } else fail(stopped ?? NO_WORDS);
      },
      (error: unknown) => {
        if (take.current !== running) return;
        fail(error instanceof Error ? error.message : NOT_MADE_OUT);
      },
    );
  }, [change, fail]);

  const cancel = useCallback(() => {
    if (phase.current === 'starting') {
      asked.current = 'cancel';
      return;
    }
    const running = take.current;
    if (!running || phase.current === 'off') return;
    stopTimer();
    take.current = null;
    end(running, phase.current);
    change({ phase: 'off', words: '' });
    play('close');
  }, [change]);

  const start = useCallback(() => {
    if (phase.current !== 'off') return;
    asked.current = null;
    change({ phase: 'starting', error: null, seconds: 0, words: '', limit });
    const current = latest.current;
    const onWords = (words: string) => setState((shown) => ({ ...shown, words }));
    const way = current.capture
      ? live
        ? desktopDictation(current, current.capture, onWords, () => stopRef.current())
        : desktopNote(current, current.capture, () => stopRef.current())
      : browserNote(current.client);
    way.then(
      (started) => {
        if (gone.current) {
          started.drop();
          return;
        }
        take.current = started;
        if (asked.current === 'cancel') {
          take.current = null;
          started.drop();
          change({ phase: 'off' });
          return;
        }
        change({ phase: 'listening', seconds: 0 });
        play('listen');
        let seconds = 0;
        timer.current = setInterval(() => {
          seconds += 1;
          setState((shown) => ({ ...shown, seconds }));
          if (seconds >= limit) stopRef.current();
        }, 1000);
        if (asked.current === 'stop') stopRef.current();
      },
      (error: unknown) => {
        if (!gone.current) fail(error instanceof Error ? error.message : MIC_FAILED);
      },
    );
  }, [change, fail, limit, live]);

  const stopRef = useRef(stop);
  stopRef.current = stop;

  useEffect(() => {
    gone.current = false;
    return () => {
      gone.current = true;
      stopTimer();
      const running = take.current;
      take.current = null;
      if (running) end(running, phase.current);
    };
  }, []);

  return { state, start, stop, cancel, level: () => take.current?.level() ?? 0 };
}
