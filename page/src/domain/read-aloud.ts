// An answer read aloud: the service hands out a short-lived address to its speech, which plays
// as it arrives where the webview can stream MP3, else once the whole of it is in.
import type { ApiClient } from '../api/client';
import { refusalOr } from '../controller/failures';

export const READ_ALOUD_FAILED = 'Couldn’t read the answer aloud.';
const MP3 = 'audio/mpeg';

export interface ReadAloudPlayer {
  /** Plays the answer; rejects with the sentence to show, unless it was stopped. */
  read: (askId: string) => Promise<void>;
  /** Stops what plays; true when something was playing. */
  stop: () => boolean;
}

class Stopped extends Error {}

function streams(): boolean {
  return typeof MediaSource !== 'undefined' && MediaSource.isTypeSupported(MP3);
}

/** Appends the body to a media source piece by piece; playing starts after the first piece. */
async function streamInto(audio: HTMLAudioElement, body: ReadableStream<Uint8Array<ArrayBuffer>>, signal: AbortSignal): Promise<string> {
  const source = new MediaSource();
  const address = URL.createObjectURL(source);
  audio.src = address;
  await new Promise<void>((resolve) => source.addEventListener('sourceopen', () => resolve(), { once: true }));
  const buffer = source.addSourceBuffer(MP3);
  const appended = () => new Promise<void>((resolve) => buffer.addEventListener('updateend', () => resolve(), { once: true }));
  const reader = body.getReader();
  let first = true;
  for (;;) {
    const { done, value } = await reader.read();
    if (signal.aborted) throw new Stopped();
    if (done) break;
    buffer.appendBuffer(value);
    await appended();
    if (first) {
      first = false;
      void audio.play().catch(() => {});
    }
  }
  if (source.readyState === 'open') source.endOfStream();
  return address;
}

export function readAloudPlayer(client: ApiClient): ReadAloudPlayer {
  let current: { abort: AbortController; audio: HTMLAudioElement; address: string | null } | null = null;

  function release(playing: NonNullable<typeof current>): void {
    playing.audio.pause();
    playing.audio.removeAttribute('src');
    if (playing.address) URL.revokeObjectURL(playing.address);
    if (current === playing) current = null;
  }

  function stop(): boolean {
    const playing = current;
    if (!playing) return false;
    playing.abort.abort();
    release(playing);
    return true;
  }

  async function read(askId: string): Promise<void> {
    stop();
    const playing = { abort: new AbortController(), audio: new Audio(), address: null as string | null };
    current = playing;
    const { signal } = playing.abort;
    try {
      const { url } = await client.call('readAloudTicket', { body: { askId } });
      if (signal.aborted) throw new Stopped();
      const answer = await fetch(url, { signal });
      if (!answer.ok || !answer.body) throw new Error(`The spoken answer was refused: ${answer.status}`);
      const ended = new Promise<void>((resolve, reject) => {
        playing.audio.addEventListener('ended', () => resolve(), { once: true });
        playing.audio.addEventListener('error', () => reject(new Error('The spoken answer could not be played')), { once: true });
      });
      if (streams()) playing.address = await streamInto(playing.audio, answer.body, signal);
      else {
        const whole = await answer.blob();
        if (signal.aborted) throw new Stopped();
        playing.address = URL.createObjectURL(whole);
        playing.audio.src = playing.address;
        await playing.audio.play();
      }
      await Promise.race([ended, new Promise<void>((_, reject) => signal.addEventListener('abort', () => reject(new Stopped()), { once: true }))]);
    } catch (error) {
      if (error instanceof Stopped || signal.aborted) return;
      console.error('Quillon could not read an answer aloud', error);
      throw new Error(refusalOr(error, READ_ALOUD_FAILED), { cause: error });
    } finally {
      if (current === playing) release(playing);
    }
  }

  return { read, stop };
}
