// The small interface sounds: a few soft sine notes through a low-pass filter, made on the fly so
// the page ships no audio files.

export type SoundName =
  | 'tap' | 'open' | 'close' | 'send' | 'saved' | 'error' | 'listen' | 'listened' | 'answered';

/** frequency (Hz), start (s), length (s), peak gain */
type Note = readonly [number, number, number, number];

export const sounds: Record<SoundName, readonly Note[]> = {
  tap: [[784, 0, 0.05, 0.035]],
  open: [[523.25, 0, 0.12, 0.042], [783.99, 0.045, 0.16, 0.035]],
  close: [[783.99, 0, 0.1, 0.035], [523.25, 0.045, 0.14, 0.031]],
  send: [[659.25, 0, 0.1, 0.042], [987.77, 0.05, 0.16, 0.035]],
  saved: [[659.25, 0, 0.14, 0.042], [783.99, 0.07, 0.16, 0.038], [1046.5, 0.14, 0.32, 0.035]],
  error: [[392, 0, 0.14, 0.049], [329.63, 0.09, 0.22, 0.045]],
  listen: [[392, 0, 0.08, 0.035], [523.25, 0.04, 0.12, 0.032]],
  listened: [[523.25, 0, 0.08, 0.03], [392, 0.04, 0.12, 0.028]],
  answered: [[987.77, 0, 0.16, 0.024], [1318.51, 0.06, 0.26, 0.02]],
};

/** The stored switch: "off" silences the page; anything else, or storage that can't be read, is on. */
export function storedSoundsOn(): boolean {
  try {
    return window.localStorage.getItem('qv-sounds') !== 'off';
  } catch {
    return true;
  }
}

let soundsOn: () => boolean = storedSoundsOn;

/** Replaces the sounds-on test for this window (the quick bar follows the desktop setting). */
export function setSoundsOn(test: () => boolean): void {
  soundsOn = test;
}

let context: AudioContext | null = null;
let quiet: ReturnType<typeof setTimeout> | undefined;

/** A running context renders silence without end, so it sleeps once the last note has faded and
 * wakes for the next sound (a wake asked after a sleep still comes after it). */
function audio(): AudioContext | null {
  if (!context) {
    const Context = globalThis.AudioContext;
    if (typeof Context !== 'function') return null;
    context = new Context();
  }
  clearTimeout(quiet);
  void context.resume().catch(() => {});
  return context;
}

function sleepAfter(ctx: AudioContext, seconds: number) {
  clearTimeout(quiet);
  quiet = setTimeout(() => void ctx.suspend().catch(() => {}), seconds * 1000);
}

/** Rises linearly to its gain in 10 ms, falls away to silence by its end, stops 20 ms later. */
function tone(ctx: AudioContext, out: AudioNode, frequency: number, start: number, length: number, gain: number) {
  const oscillator = ctx.createOscillator();
  oscillator.type = 'sine';
  oscillator.frequency.value = frequency;
  const envelope = ctx.createGain();
  envelope.gain.setValueAtTime(0, start);
  envelope.gain.linearRampToValueAtTime(gain, start + 0.01);
  envelope.gain.exponentialRampToValueAtTime(0.0001, start + length);
  oscillator.connect(envelope).connect(out);
  oscillator.start(start);
  oscillator.stop(start + length + 0.02);
}

export function play(name: SoundName): void {
  if (!soundsOn()) return;
  try {
    const ctx = audio();
    if (!ctx) return;
    const filter = ctx.createBiquadFilter();
    filter.type = 'lowpass';
    filter.frequency.value = 2400;
    filter.connect(ctx.destination);
    const now = ctx.currentTime;
    for (const [frequency, start, length, gain] of sounds[name]) {
      tone(ctx, filter, frequency, now + start, length, gain);
      tone(ctx, filter, frequency * 2, now + start, length * 0.6, gain * 0.12);
    }
    sleepAfter(ctx, Math.max(...sounds[name].map(([, start, length]) => start + length)) + 0.25);
  } catch {
    // A webview without working audio stays silent.
  }
}
