import { useReducedMotion } from './motion';
import { useTicks } from './ticker';

/** One beat of the dot: full, down to 0.35 and back, eased at both ends. */
const PULSE_MS = 1200;

/** The dot's opacity at a time; every dot of the page pulses together. */
export function pulseAt(now: number): number {
  const phase = (now % PULSE_MS) / PULSE_MS;
  return 1 - 0.65 * (0.5 - 0.5 * Math.cos(2 * Math.PI * phase));
}

/** The red dot of a running recording. It pulses on the page's ticks rather than as an endless
 * CSS animation, which would draw every frame; with reduced motion it holds still. */
export function RecordingDot() {
  const still = useReducedMotion();
  const now = useTicks(!still);
  return <span className="rec-dot" aria-hidden style={still ? undefined : { opacity: pulseAt(now) }} />;
}
