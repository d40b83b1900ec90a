import { useEffect, useRef, type RefObject } from 'react';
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

function MovingMark({ size, layout, svgRef, role, label }: {
  size: number;
  layout: MarkLayout;
  svgRef: RefObject<SVGSVGElement | null>;
  role?: string;
  label: string;
}) {
  const styles = markTransforms(layout, atRest);
  return (
    <svg ref={svgRef} className="mark" viewBox="0 0 64 64" width={size} height={size} role={role} aria-label={label}>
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

/** The mark whose dots orbit while the page waits. */
export function ThinkingMark({ size = 22, label = 'Thinking' }: { size?: number; label?: string }) {
  const reduced = useReducedMotion();
  const svg = useRef<SVGSVGElement>(null);
  const layout = markLayout(size);
  useEffect(() => {
    const element = svg.current;
    if (reduced || !element) return;
    return startFrames((elapsed) => {
      const fraction = (elapsed % orbitMs) / orbitMs;
      drawMark(element, layout, {
        phase: restingPhase + 360 * fraction,
        coreScale: 1 + 0.05 * Math.sin(2 * Math.PI * fraction),
      });
      return true;
    });
  }, [reduced, layout]);
  return <MovingMark size={size} layout={layout} svgRef={svg} role="status" label={label} />;
}

const savedMs = 1400;

/** The mark that, once, draws the saved kind's dot into its core and lets it go. */
export function SavedMark({ kind, size = 22, label }: { kind: Kind; size?: number; label?: string }) {
  const reduced = useReducedMotion();
  const svg = useRef<SVGSVGElement>(null);
  const layout = markLayout(size);
  useEffect(() => {
    const element = svg.current;
    if (reduced || !element) return;
    const index = kinds.indexOf(kind);
    return startFrames((elapsed) => {
      const o = Math.sin((Math.PI * Math.min(elapsed, savedMs)) / savedMs);
      drawMark(element, layout, { phase: restingPhase, coreScale: 1 + 0.08 * o, pull: { index, amount: 0.75 * o } });
      return elapsed < savedMs;
    });
  }, [reduced, layout, kind]);
  return <MovingMark size={size} layout={layout} svgRef={svg} role="img" label={label ?? `Saved a ${kind}`} />;
}
