// Live dictation: audio goes to the service's dictation socket as it is recorded and the words
// come back while the person speaks. The ticket, language and mode travel in the socket's address.
import type { ApiClient } from '../../api/client';
import { refusalOr } from '../../controller/failures';
import { SOCKET_OPEN, openSpeechSocket, type SocketMaker, type SpeechSocket } from '../recording/speech-socket';

export const LANGUAGES = ['auto', 'en-IN', 'hi-IN', 'bn-IN', 'gu-IN', 'kn-IN', 'ml-IN', 'mr-IN', 'or-IN', 'pa-IN', 'ta-IN', 'te-IN', 'ur-IN'] as const;
export type DictationMode = 'transcribe' | 'translit' | 'codemix' | 'translate';

export interface DictationChoice {
  language: string;
  mode: DictationMode;
}

export const START_FAILED = 'Quillon couldn’t start listening. Check your connection and try again.';
export const DROPPED = 'The connection dropped while you were speaking. Try again.';
/** How long an ended dictation waits for the service to close the socket. */
export const END_WAIT_MS = 6_000;
/** The largest audio message the service takes, in base64 characters. */
export const AUDIO_MESSAGE_MAX = 21_336;

/** The desktop settings' voice choices as the service names them. */
export function dictationChoice(settings: { voiceLanguage: string; voiceScript: string } | null): DictationChoice {
  if (!settings) return { language: 'auto', mode: 'transcribe' };
  const asked = settings.voiceLanguage === 'od-IN' ? 'or-IN' : settings.voiceLanguage;
  const language = (LANGUAGES as readonly string[]).includes(asked) ? asked : 'auto';
  const modes: Record<string, DictationMode> = { native: 'transcribe', latin: 'translit', english: 'translate' };
  return { language, mode: modes[settings.voiceScript] ?? 'transcribe' };
}

export interface Dictation {
  /** Sends a piece of audio (base64); split to the service's message size. */
  audio: (base64: string) => void;
  /** Asks the service to finish and gives the words; the socket is closed after at most END_WAIT_MS. */
  end: () => Promise<string>;
  /** Closes at once, words unread. */
  drop: () => void;
  /** Why the service stopped, once it did. */
  stopMessage: () => string | null;
}

export interface DictationEvents {
  /** The words so far, finished and partial. */
  onWords: (words: string) => void;
  /** The socket closed before it was asked to end. */
  onEnded: () => void;
}

/** Opens a dictation: resolves once the socket is open, rejects with the sentence to show. */
export async function startDictation(
  client: ApiClient,
  choice: DictationChoice,
  events: DictationEvents,
  make?: SocketMaker,
): Promise<Dictation> {
  let ticket: { ticket: string; url: string };
  try {
    ticket = await client.call('voiceTicket');
  } catch (error) {
    throw new Error(refusalOr(error, START_FAILED));
  }
  let socket: SpeechSocket;
  try {
    socket = openSpeechSocket(ticket, { query: { language: choice.language, mode: choice.mode }, handIn: 'address' }, make);
  } catch {
    throw new Error(START_FAILED);
  }
  const finished: string[] = [];
  let partial = '';
  let ready = false;
  let ending = false;
  let closed = false;
  let stop: string | null = null;
  const waiting: string[] = [];
  let closedNow: () => void = () => {};
  const closing = new Promise<void>((resolve) => (closedNow = resolve));
  const words = (withPartial: boolean) => [...finished, ...(withPartial && partial.trim() !== '' ? [partial.trim()] : [])].join(' ');
  const sendNow = (message: object) => {
    if (socket.readyState === SOCKET_OPEN) socket.send(JSON.stringify(message));
  };

  await new Promise<void>((resolve, reject) => {
    socket.onopen = () => resolve();
    socket.onerror = () => {
      if (!closed) reject(new Error(START_FAILED));
    };
    socket.onclose = () => {
      const wasOpen = !closed;
      closed = true;
      closedNow();
      reject(new Error(START_FAILED));
      if (wasOpen && !ending) {
        stop ??= DROPPED;
        events.onEnded();
      }
    };
  });

  socket.onerror = () => {};
  socket.onmessage = ({ data }) => {
    let message: { event?: unknown; text?: unknown; message?: unknown };
    try {
      message = JSON.parse(String(data)) as typeof message;
    } catch {
      return;
    }
    if (message.event === 'ready') {
      ready = true;
      for (const piece of waiting.splice(0)) sendNow({ event: 'audio_input', audio: piece });
      if (ending) sendNow({ event: 'end' });
    } else if (message.event === 'transcript.partial' && typeof message.text === 'string') {
      partial = message.text;
      events.onWords(words(true));
    } else if (message.event === 'transcript.final' && typeof message.text === 'string') {
      if (message.text.trim() !== '') finished.push(message.text.trim());
      partial = '';
      events.onWords(words(true));
    } else if (message.event === 'error' && typeof message.message === 'string') {
      stop = message.message;
    }
  };

  return {
    audio(base64) {
      if (closed) return;
      for (let at = 0; at < base64.length; at += AUDIO_MESSAGE_MAX) {
        // Slices on a four-character boundary stay whole base64 on their own.
        const piece = base64.slice(at, at + AUDIO_MESSAGE_MAX);
        if (ready) sendNow({ event: 'audio_input', audio: piece });
        else waiting.push(piece);
      }
    },
    async end() {
      ending = true;
      if (ready) sendNow({ event: 'end' });
      let timer: ReturnType<typeof setTimeout> | undefined;
      await Promise.race([closing, new Promise<void>((resolve) => (timer = setTimeout(resolve, END_WAIT_MS)))]);
      clearTimeout(timer);
      if (closed) return words(false);
      // The service never closed: what it was still saying counts too.
      closed = true;
      socket.close();
      return words(true);
    },
    drop() {
      ending = true;
      closed = true;
      socket.close();
    },
    stopMessage: () => stop,
  };
}
