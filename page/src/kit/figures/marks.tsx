import { useEffect, useRef } from 'react';
import { kinds, type Kind } from '../kinds';
import { markLayout, type MarkLayout } from '../mark';
import { useReducedMotion, startFrames } from '../motion';
import { ringDots, restingPhase, round1, round3 } from './geometry';

// The two small animated versions of the plain mark: the thinking mark, shown wherever the page
// waits, and the saved mark, which plays once when a note is saved.

interface MarkFrame {
  phase: number;
  coreScale: number;
  /** A dot pulled part of the way into the core. */
  pull?: { index: number; amount: number };
}

function markTransforms(layout: MarkLayout, frame: MarkFrame) {
  const { core, ring } = layout;
  return {
    core: `scale(${round3(frame.coreScale)})`,
    dots: ringDots(ring, frame.phase).map((dot, index) => {
      const amount = frame.pull?.index === index ? frame.pull.amount : 0;
      const x = dot.x + (core.x - dot.x) * amount;
      const y = dot.y + (core.y - dot.y) * amount;
      return `translate(${round1(x)}px, ${round1(y)}px) scale(${round3(dot.r / ring.rMax)})`;
    }),
  };
}

function drawMark(svg: SVGSVGElement, layout: MarkLayout, frame: MarkFrame): void {
  const styles = markTransforms(layout, frame);
  const coreElement = svg.querySelector<SVGElement>('[data-pose="mark-core"]');
  if (coreElement) coreElement.style.transform = styles.core;
  svg.querySelectorAll<SVGElement>('[data-pose="mark-dot"]').forEach((element, index) => {
    element.style.transform = styles.dots[index] ?? '';
  });
}

const atRest: MarkFrame = { phase: restingPhase, coreScale: 1 };

interface MovingMarkProps {
  size: number;
  role: 'status' | 'img';
  label: string;
  /** The frame `elapsed` milliseconds in. */
  frameAt: (elapsed: number) => MarkFrame;
  /** Plays this long and rests; without it the motion goes on. */
  playsMs?: number;
}

/** The plain mark moved frame by frame, or at rest when the system asks for reduced motion. */
function MovingMark({ size, role, label, frameAt, playsMs }: MovingMarkProps) {
  const reduced = useReducedMotion();
  const svg = useRef<SVGSVGElement>(null);
  const layout = markLayout(size);
  const latest = useRef(frameAt);
  latest.current = frameAt;
  useEffect(() => {
    const element = svg.current;
    if (reduced || !element) return;
    return startFrames((elapsed) => {
      const ended = playsMs !== undefined && elapsed >= playsMs;
      drawMark(element, layout, ended ? atRest : latest.current(elapsed));
      return !ended;
    });
  }, [reduced, layout, playsMs]);
  const styles = markTransforms(layout, atRest);
  return (
    <svg ref={svg} className="mark" viewBox="0 0 64 64" width={size} height={size} role={role} aria-label={label}>
      <g transform={`translate(${layout.core.x} ${layout.core.y})`}>
        <circle data-pose="mark-core" r={layout.core.r} style={{ fill: 'var(--brand)', transform: styles.core }} />
      </g>
      {styles.dots.map((transform, index) => (
        <circle key={index} data-pose="mark-dot" r={layout.ring.rMax} fill="currentColor" style={{ transform }} />
      ))}
    </svg>
  );
}

const orbitMs = 2400;

function orbit(elapsed: number): MarkFrame {
  const fraction = (elapsed % orbitMs) / orbitMs;
  return { phase: restingPhase + 360 * fraction, coreScale: 1 + 0.05 * Math.sin(2 * Math.PI * fraction) };
}

/** The mark whose dots orbit while the page waits. */
export function ThinkingMark({ size = 22, label = 'Thinking' }: { size?: number; label?: string }) {
  return <MovingMark size={size} role="status" label={label} frameAt={orbit} />;
}

const savedMs = 1400;

/** The mark that, once, draws the saved kind's dot into its core and lets it go. */
export function SavedMark({ kind, size = 22, label }: { kind: Kind; size?: number; label?: string }) {
  const index = kinds.indexOf(kind);
  const frameAt = (elapsed: number): MarkFrame => {
    const o = Math.sin((Math.PI * elapsed) / savedMs);
    return { phase: restingPhase, coreScale: 1 + 0.08 * o, pull: { index, amount: 0.75 * o } };
  };
  return <MovingMark size={size} role="img" label={label ?? `Saved a ${kind}`} frameAt={frameAt} playsMs={savedMs} />;
}
