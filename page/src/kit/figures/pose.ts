// The pose engine: a handful of numbers (a pose) becomes the transforms of Pip's moving parts,
// and each mood gives the pose at a time since the mood began.

import { kinds, type Kind } from '../kinds';
import { bump, ease } from './draw';
import { clamp, ringDot, round1, round3, type Ring } from './geometry';

export interface Pose {
  /** ring rotation, degrees */
  phase: number;
  bob: number;
  hop: number;
  /** 0 open … 1 shut */
  blink: number;
  /** 0 down … 1 up */
  arms: number;
  /** degrees */
  lean: number;
  /** 0 … 1 */
  swell: number;
  /** one number 0 … 1 per dot, pulling it into the core */
  reach: number[];
  /** −1 … 1 each way */
  gaze?: { x: number; y: number };
  /** 0 … 1: the right arm waves */
  wave?: number;
  /** degrees added to the waving arm */
  swing?: number;
}

export const neutralPose: Pose = { phase: 22, bob: 0, hop: 0, blink: 0, arms: 0, lean: 0, swell: 0, reach: [] };

export type Mood = 'idle' | 'still' | 'listen' | 'think' | 'save' | 'wave' | 'look' | 'oops' | 'rest';

/** The base motion: one turn of the ring in 9 s, a gentle bob, a blink every 4.2 s. */
function base(t: number): Pose {
  return {
    ...neutralPose,
    phase: 22 + (360 * t) / 9,
    bob: 1.6 * Math.sin((2 * Math.PI * t) / 3),
    blink: blinkAt(t),
  };
}

function blinkAt(t: number): number {
  return bump(t % 4.2, 4.02, 4.2);
}

function reachFor(kind: Kind, amount: number): number[] {
  return kinds.map((k) => (k === kind ? amount : 0));
}

export interface MoodInput {
  kind?: Kind;
  /** Extra ring rotation in degrees that "listen" has gathered from the microphone level. */
  spin?: number;
}

/** The pose of a mood `t` seconds after it began. */
export function moodPose(mood: Mood, t: number, { kind = 'decision', spin = 0 }: MoodInput = {}): Pose {
  switch (mood) {
    case 'still':
      return neutralPose;
    case 'listen':
      return { ...neutralPose, blink: blinkAt(t), phase: 22 + spin };
    case 'think':
      return { ...base(t), bob: 0, phase: 22 + (360 * t) / 2.4, gaze: { x: 0.5 * ease(t, 0.1, 0.5), y: -0.7 * ease(t, 0.1, 0.5) } };
    case 'save': {
      const n = bump(t, 0.4, 1.8);
      return { ...base(t), reach: reachFor(kind, n), swell: n, arms: 0.5 * bump(t, 0.3, 1.52) };
    }
    case 'wave': {
      const wave = bump(t, 0.3, 2.1);
      return { ...base(t), wave, swing: 14 * wave * Math.sin(11 * (t - 0.3)) };
    }
    case 'look': {
      const x = ease(t, 2.1, 2.6) - ease(t, 3.2, 3.7) - ease(t, 0.4, 0.9) + ease(t, 1.6, 2.1) - 0.7 * ease(t, 3.7, 4.3);
      return { ...base(t), gaze: { x, y: 0.4 * ease(t, 3.7, 4.3) }, lean: 2.5 * x };
    }
    case 'oops': {
      const e = ease(t, 0.8, 1.3);
      return {
        ...base(t),
        lean: 4 * bump(t, 0.3, 0.8) * Math.sin(26 * (t - 0.3)),
        gaze: { x: 0, y: 0.5 * e },
        arms: 0.15 * e,
      };
    }
    case 'rest': {
      const moving = base(t);
      return { ...moving, bob: 0.6 * moving.bob, blink: 0.6 + 0.4 * moving.blink };
    }
    default:
      return base(t);
  }
}

/** The pose a figure that must not move keeps for its mood. */
export function heldPose(mood: Mood): Pose {
  switch (mood) {
    case 'wave':
      return { ...neutralPose, wave: 1 };
    case 'look':
      return { ...neutralPose, gaze: { x: -0.7, y: 0.4 }, lean: -1.75 };
    case 'oops':
      return { ...neutralPose, gaze: { x: 0, y: 0.5 }, arms: 0.15 };
    case 'rest':
      return { ...neutralPose, blink: 0.6 };
    case 'think':
      return { ...neutralPose, gaze: { x: 0.5, y: -0.7 } };
    default:
      return neutralPose;
  }
}

/** Degrees per second that "listen" turns the ring at a microphone level: still in silence,
 * full speed from a level of about 0.16. */
export function listenSpeed(level: number): number {
  return 300 * clamp((Math.sqrt(Math.max(0, level)) - 0.07) * 3);
}

export interface PartStyle {
  transform: string;
  opacity?: number;
}

function transform(x: number, y: number, r: number, s = 1, sy = 1): string {
  return `translate(${round1(x)}px, ${round1(y)}px) rotate(${round1(r)}deg) scale(${round3(s)}, ${round3(s * sy)})`;
}

/** Pip's ring about the core's centre, and the smaller-figure ring with bigger dots. */
export const pipRings: Record<'normal' | 'small', Ring> = {
  normal: { cx: 0, cy: 8, rx: 52, ry: 15, tilt: -14, rMin: 3.4, rMax: 4.4 },
  small: { cx: 0, cy: 8, rx: 52, ry: 16, tilt: -14, rMin: 5.2, rMax: 6 },
};

/** The style of every named part of Pip for a pose. Dot coordinates are about the core's centre. */
export function partStyles(pose: Pose, ring: Ring): Map<string, PartStyle> {
  const parts = new Map<string, PartStyle>();
  const gaze = pose.gaze ?? { x: 0, y: 0 };
  parts.set('pip-body', { transform: transform(0, -(pose.bob + pose.hop), pose.lean) });
  parts.set('pip-feet', { transform: transform(0, -0.6 * pose.hop, 0) });
  parts.set('pip-core', { transform: transform(0, 0, 0, 1 + 0.08 * pose.swell) });
  const raised = 18 + (160 - 18) * pose.arms;
  parts.set('pip-arm:0', { transform: transform(0, 0, raised) });
  const right = pose.wave !== undefined
    ? -(18 + (150 - 18) * Math.min(1, 1.6 * pose.wave) + (pose.swing ?? 0))
    : -raised;
  parts.set('pip-arm:1', { transform: transform(0, 0, right) });
  for (const eye of [0, 1]) {
    parts.set(`pip-eye:${eye}`, { transform: transform(2.6 * gaze.x, 2.2 * gaze.y, 0, 1, 1 - 0.85 * pose.blink) });
  }
  for (let i = 0; i < 5; i++) {
    const dot = ringDot(ring, pose.phase, i);
    const a = pose.reach[i] ?? 0;
    const x = dot.x * (1 - 0.75 * a);
    const y = dot.y + (21 - dot.y) * a;
    const front = dot.depth > 0 ? 1 : a > 0 ? clamp((y - 18) / 3) : 0;
    const move = transform(x, y, 0, dot.r / ring.rMax);
    parts.set(`pip-dot:${i}:f`, { transform: move, opacity: round3(front) });
    parts.set(`pip-dot:${i}:b`, { transform: move, opacity: round3(1 - front) });
  }
  return parts;
}

/** Writes the styles into the parts found under `root` by their `data-pose` names. */
export function applyParts(root: Element, parts: Map<string, PartStyle>): void {
  root.querySelectorAll<SVGElement>('[data-pose]').forEach((element) => {
    const style = parts.get(element.dataset.pose ?? '');
    if (!style) return;
    element.style.transform = style.transform;
    if (style.opacity !== undefined) element.style.opacity = String(style.opacity);
  });
}
