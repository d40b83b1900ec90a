import { useEffect, useId, useRef } from 'react';
import { figureLabel } from '../mark';
import { useReducedMotion, startFrames } from '../motion';
import type { Kind } from '../kinds';
import { handLine, wobblyEllipse, type Point } from './draw';
import type { Ring } from './geometry';
import {
  applyParts, heldPose, listenSpeed, moodPose, partStyles, pipRings, type Mood, type PartStyle, type Pose,
} from './pose';

// Pip, the page's one character: the round orange mark with eyes, arms, gloves and feet, and the
// five kind dots orbiting it. Its feet stand at the origin of a "-60 -92 120 120" view.

export const pipSizes = { sm: 40, md: 64, lg: 96, xl: 160 } as const;
export type PipSize = keyof typeof pipSizes;

/** Figures of this many pixels or fewer are drawn small: bolder strokes, bigger eyes and dots,
 * no details that would turn to mush. */
const smallAt = 48;
const core = { x: 0, y: -42, r: 27 };
const corePoints = wobblyEllipse({ x: 0, y: 0 }, core.r, core.r, 3, 96);
const corePath = handLine(corePoints, { closed: true, seed: 3 });

const ink = { stroke: 'var(--ink)' };
const paper = { fill: 'var(--paper)' };

export function pipRing(small: boolean): Ring {
  return small ? pipRings.small : pipRings.normal;
}

/** Half of the ring's track: the back half (behind the core) or the front half. */
function trackHalf(ring: Ring, half: 'back' | 'front'): string {
  const tilt = (ring.tilt * Math.PI) / 180;
  const points: Point[] = [];
  for (let step = 0; step <= 24; step++) {
    const o = (half === 'front' ? 1 : -1) * ((Math.PI * step) / 24);
    const x = ring.rx * Math.cos(o);
    const y = ring.ry * Math.sin(o);
    points.push({ x: ring.cx + x * Math.cos(tilt) - y * Math.sin(tilt), y: ring.cy + x * Math.sin(tilt) + y * Math.cos(tilt) });
  }
  return handLine(points);
}

function Shoe({ side, width }: { side: -1 | 1; width: number }) {
  // Thirteen points on a half ellipse, longer towards the outside of the foot.
  const points: Point[] = Array.from({ length: 13 }, (_, i) => {
    const a = (Math.PI * i) / 12;
    const cos = Math.cos(a);
    const reach = cos >= 0 ? 11.5 : 8.5;
    return { x: 11 * side + side * reach * cos, y: -6.5 * Math.sin(a) };
  });
  return <path d={handLine(points, { closed: true, seed: side > 0 ? 5 : 6 })} style={{ ...paper, ...ink }} strokeWidth={width} strokeLinejoin="round" />;
}

function Arm({ width }: { width: number }) {
  const glove = handLine(wobblyEllipse({ x: 0, y: 18 }, 7, 8, 4), { closed: true, seed: 4 });
  return (
    <>
      <line x1={0} y1={0} x2={0} y2={11} style={ink} strokeWidth={width * 1.3} strokeLinecap="round" />
      <path d={glove} style={{ ...paper, ...ink }} strokeWidth={width} strokeLinejoin="round" />
      <ellipse cx={5.2} cy={15.5} rx={3.2} ry={4.2} transform="rotate(-25 5.2 15.5)" style={{ ...paper, ...ink }} strokeWidth={width} />
      <line x1={-5} y1={12.5} x2={5} y2={12.5} style={ink} strokeWidth={width * 0.8} strokeLinecap="round" />
    </>
  );
}

function Dots({ ring, copy, parts }: { ring: Ring; copy: 'b' | 'f'; parts: Map<string, PartStyle> }) {
  return (
    <>
      {[0, 1, 2, 3, 4].map((i) => {
        const name = `pip-dot:${i}:${copy}`;
        return <circle key={name} data-pose={name} r={ring.rMax} style={{ fill: 'var(--scene-dot)', ...parts.get(name) }} />;
      })}
    </>
  );
}

interface FigureProps {
  /** Drawn small: for figures of 48 px or less. */
  small: boolean;
  ring: boolean;
  /** The first pose; frames then write their own poses straight into the parts. */
  pose: Pose;
}

/** Pip's drawing as an SVG group, for Pip itself and for the scenes that stage it. */
export function PipFigure({ small, ring, pose }: FigureProps) {
  const clip = useId();
  const k = small ? 1.6 : 1;
  const ringSpec = pipRing(small);
  const parts = partStyles(pose, ringSpec);
  const style = (name: string) => parts.get(name);
  const eye = small ? { rx: 3.6, ry: 5 } : { rx: 3, ry: 4.4 };
  return (
    <g>
      <ellipse cx={-6} cy={1} rx={30} ry={7} style={{ fill: 'var(--surface-3)' }} />
      <g data-pose="pip-feet" style={style('pip-feet')}>
        <Shoe side={-1} width={2.2 * k} />
        <Shoe side={1} width={2.2 * k} />
      </g>
      <g data-pose="pip-body" style={style('pip-body')}>
        <line x1={-8} y1={-20} x2={-10.5} y2={-5} style={ink} strokeWidth={3.4 * k} strokeLinecap="round" />
        <line x1={8} y1={-20} x2={10.5} y2={-5} style={ink} strokeWidth={3.4 * k} strokeLinecap="round" />
        {ring && (
          <g transform={`translate(${core.x} ${core.y})`}>
            <path d={trackHalf(ringSpec, 'back')} fill="none" stroke="currentColor" strokeOpacity={0.4} strokeWidth={1.2 * k} strokeLinecap="round" />
            <Dots ring={ringSpec} copy="b" parts={parts} />
          </g>
        )}
        <g transform={`translate(${core.x} ${core.y})`}>
          <g data-pose="pip-core" style={style('pip-core')}>
            <clipPath id={clip}>
              <path d={corePath} />
            </clipPath>
            <path d={corePath} style={{ fill: 'var(--brand)' }} />
            {/* The crescent of shade: the core less a copy of it moved up and left. */}
            <path
              d={`M${-core.r} 0a${core.r} ${core.r} 0 1 0 ${2 * core.r} 0a${core.r} ${core.r} 0 1 0 ${-2 * core.r} 0Z` +
                `M${-core.r - 4.9} -4.9a${core.r} ${core.r} 0 1 0 ${2 * core.r} 0a${core.r} ${core.r} 0 1 0 ${-2 * core.r} 0Z`}
              fillRule="evenodd"
              clipPath={`url(#${clip})`}
              style={{ fill: 'var(--ink)' }}
              fillOpacity={0.14}
            />
            {!small && <ellipse cx={10} cy={-15} rx={7.5} ry={3.6} transform="rotate(32 10 -15)" fill="#fff" fillOpacity={0.3} />}
            <path d={corePath} fill="none" style={ink} strokeWidth={2.6 * k} strokeLinejoin="round" />
            {[-7, 10].map((x, index) => (
              <g key={x} transform={`translate(${x} -3)`}>
                <g data-pose={`pip-eye:${index}`} style={style(`pip-eye:${index}`)}>
                  <ellipse rx={eye.rx} ry={eye.ry} style={{ fill: '#17181c', ...ink }} strokeWidth={0.8} />
                  {!small && <circle cx={1.1} cy={-1.6} r={1.2} fill="#fff" />}
                </g>
              </g>
            ))}
            {!small && <path d="M-5 8Q1.5 18 8 8" fill="none" style={ink} strokeWidth={1.8} strokeLinecap="round" />}
          </g>
        </g>
        <g transform="translate(-25 -34)">
          <g data-pose="pip-arm:0" style={style('pip-arm:0')}>
            <Arm width={2.2 * k} />
          </g>
        </g>
        <g transform="translate(25 -34)">
          <g data-pose="pip-arm:1" style={style('pip-arm:1')}>
            <g transform="scale(-1 1)">
              <Arm width={2.2 * k} />
            </g>
          </g>
        </g>
        {ring && (
          <g transform={`translate(${core.x} ${core.y})`}>
            <path d={trackHalf(ringSpec, 'front')} fill="none" stroke="currentColor" strokeOpacity={0.4} strokeWidth={1.2 * k} strokeLinecap="round" />
            <Dots ring={ringSpec} copy="f" parts={parts} />
          </g>
        )}
      </g>
    </g>
  );
}

export interface PipProps {
  size?: number | PipSize;
  mood?: Mood;
  /** The kind whose dot "save" pulls into the core. */
  kind?: Kind;
  /** The current microphone level (0 to 1), read every frame while listening. */
  level?: () => number;
  /** Holds still, as the desktop's calm-motion setting asks. */
  calm?: boolean;
  ring?: boolean;
  /** Said to assistive technology; without it Pip is decoration. */
  label?: string;
}

/** Moods other than these settle after 9 s and the frame loop stops. */
const endless: readonly Mood[] = ['listen', 'think'];
const settleAfter = 9;

export function Pip({ size = 96, mood = 'idle', kind = 'decision', level, calm = false, ring = true, label }: PipProps) {
  const pixels = typeof size === 'number' ? size : pipSizes[size];
  const small = pixels <= smallAt;
  const reduced = useReducedMotion();
  const still = reduced || calm || mood === 'still';
  const root = useRef<SVGSVGElement>(null);
  const levelRef = useRef(level);
  levelRef.current = level;

  useEffect(() => {
    const element = root.current;
    if (still || !element) return;
    const ringSpec = pipRing(small);
    let spin = 0;
    let last = 0;
    return startFrames((elapsedMs) => {
      const settled = !endless.includes(mood) && elapsedMs / 1000 >= settleAfter;
      const t = settled ? settleAfter : elapsedMs / 1000;
      if (mood === 'listen') spin += listenSpeed(levelRef.current?.() ?? 0) * (t - last);
      last = t;
      applyParts(element, partStyles(moodPose(mood, t, { kind, spin }), ringSpec));
      return !settled;
    });
  }, [mood, kind, small, still, ring]);

  const first = still ? heldPose(mood) : moodPose(mood, 0, { kind });
  return (
    <svg
      ref={root}
      className="pip"
      viewBox="-60 -92 120 120"
      width={pixels}
      height={pixels}
      {...figureLabel(label)}
    >
      <PipFigure small={small} ring={ring} pose={first} />
    </svg>
  );
}

