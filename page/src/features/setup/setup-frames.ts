// The set-up scene's motion as pure functions of the scene's inputs and the seconds since its stage
// began: where each tile, cable, tick, note and Pip stand.

import { sphereCentre } from '../../kit/figures/desk';
import { bump, ease, type Point } from '../../kit/figures/draw';
import { clamp, restingPhase, round1, round3 } from '../../kit/figures/geometry';
import { heldPose, moodPose, neutralPose, type PartStyle, type Pose } from '../../kit/figures/pose';

export type SceneStage = 'looking' | 'choosing' | 'oops' | 'connecting' | 'connected' | 'drafting' | 'about' | 'waiting';
/** "found" is a tile on the wizard's found screen: in front, its cable not yet plugged in. */
export type SceneToolState = 'found' | 'aside' | 'connecting' | 'connected' | 'failed';

export interface SceneTool {
  id: string;
  name: string;
  state: SceneToolState;
  logo: string | null;
}

/** Seconds after its stage began when the scene settles; "connecting" and "drafting" never do. */
export const settleAfter = 9;
/** A new stage blends in from the last frame drawn over this long; a change within a stage (a
 * tool's state, a crate left out) over `changeBlend`. */
export const stageBlend = 0.25;
export const changeBlend = 0.3;
export const endless: readonly SceneStage[] = ['connecting', 'drafting'];

/** The scene moves only when the calm setting is known to be off and the system allows motion. */
export function sceneMoves(calm: boolean | null, reduced: boolean): boolean {
  return calm === false && !reduced;
}

const gazeAtNotes = { x: -0.8, y: -0.4 };

/** Pip's pose when the scene holds still at the end of a stage. */
export function heldStagePose(stage: SceneStage, tools: readonly SceneTool[]): Pose {
  switch (stage) {
    case 'looking':
      return heldPose('look');
    case 'choosing':
      return { ...neutralPose, gaze: { x: -0.5, y: 0.8 } };
    case 'connecting':
    case 'drafting':
      return heldPose('think');
    case 'connected':
      return tools.some((tool) => tool.state === 'failed') ? heldPose('oops') : neutralPose;
    case 'oops':
      return heldPose('oops');
    case 'waiting':
      return heldPose('wave');
    default:
      return neutralPose;
  }
}

const tileGap = 105;
/** The dotted cable of a connecting tool is drawn along its length in this many pieces. */
export const cablePieces = 8;

/** Tile k's centre on the drawing: a line in front of the desk, to the left of the stand. */
export function tileCentre(k: number): Point {
  return { x: round1(200.8 - tileGap * 0.866 * k), y: round1(343 + tileGap * 0.5 * k) };
}

/** When tool k's result shows, counting only the tools with a result. */
function revealAt(tools: readonly SceneTool[], k: number): number | null {
  const results = tools.filter((tool) => tool.state === 'connected' || tool.state === 'failed');
  const index = results.indexOf(tools[k]!);
  return index < 0 ? null : 0.2 + 0.6 * index;
}

/** Overshooting ease out: a pop that goes a little past its size and comes back. */
function pop(t: number, a: number, b: number): number {
  const r = clamp((t - a) / (b - a));
  const c = 1.70158;
  return 1 + (c + 1) * (r - 1) ** 3 + c * (r - 1) ** 2;
}

const style = (x: number, y: number, s = 1, opacity?: number): PartStyle => ({
  transform: `translate(${round1(x)}px, ${round1(y)}px) scale(${round3(s)})`,
  ...(opacity === undefined ? {} : { opacity: round3(clamp(opacity)) }),
});

export interface SceneFrame {
  pose: Pose;
  parts: Map<string, PartStyle>;
  /** Rotation of the ring inside the sphere, degrees. */
  ring: number;
}

const noteStart = (n: number) => 0.2 + 0.7 * n;

export interface FrameExtras {
  /** Which crates hold projects left out: they stand raised and faded. */
  out?: readonly boolean[];
  /** Seconds since each tile began to pop in; without them tiles pop in as the stage begins. */
  arrived?: readonly number[];
}

/** Everything `t` seconds after the stage began; `moving` false gives the stage's end state. */
export function setupFrame(stage: SceneStage, tools: readonly SceneTool[], t: number, moving: boolean, extras: FrameExtras = {}): SceneFrame {
  const { out = [], arrived } = extras;
  const time = moving ? (endless.includes(stage) ? t : Math.min(t, settleAfter)) : settleAfter;
  const parts = new Map<string, PartStyle>();
  const shown = tools.slice(0, 4);
  const connecting = shown.filter((tool) => tool.state === 'connecting');
  shown.forEach((tool, k) => {
    const since = arrived?.[k];
    const entered = !moving ? 1 : since === undefined ? pop(time, 0.15 * k, 0.15 * k + 0.35) : pop(since, 0, 0.35);
    const aside = tool.state === 'aside';
    parts.set(`tile:${k}`, style(0, aside ? -18 : 0, entered, aside ? 0.4 : 1));
    const reveal = revealAt(shown, k);
    const shows = reveal === null ? 0 : moving ? ease(time, reveal, reveal + 0.3) : 1;
    const tick = reveal === null || tool.state !== 'connected' ? 0 : moving ? pop(time, reveal, reveal + 0.35) : 1;
    const turn = connecting.indexOf(tool);
    const drawing = turn < 0 ? 0 : moving ? clamp(((time - 1.4 * turn) % (1.4 * connecting.length)) / 1.4) : 1;
    // The dotted cable is drawn from the socket to the tile, piece by piece.
    for (let piece = 0; piece < cablePieces; piece++) {
      parts.set(`cable-dotted:${k}:${piece}`, style(0, 0, 1, tool.state === 'connecting' ? drawing * cablePieces - piece : 0));
    }
    parts.set(`cable-solid:${k}`, style(0, 0, 1, tool.state === 'connected' ? shows : 0));
    parts.set(`cable-loose:${k}`, style(0, 0, 1, tool.state === 'found' || tool.state === 'failed' || tool.state === 'aside' ? 1 : 0));
    parts.set(`plug:${k}`, style(0, tool.state === 'failed' ? 14 * shows : 0, 1));
    parts.set(`tick:${k}`, style(0, 0, tick, tick > 0 ? 1 : 0));
  });

  for (let n = 0; n < 3; n++) {
    const flown = stage !== 'about' ? 0 : moving ? ease(time, noteStart(n), noteStart(n) + 1.1) : 1;
    const from = sphereCentre;
    const to = { x: 90 + 150 * n, y: 600 + 18 * n };
    const x = from.x + (to.x - from.x) * flown;
    const y = from.y + (to.y - from.y) * flown - 80 * Math.sin(Math.PI * flown);
    parts.set(`note:${n}`, style(x, y, 0.4 + 0.6 * flown, flown > 0 ? 1 : 0));
  }
  out.forEach((left, n) => parts.set(`crate:${n}`, style(0, left ? -14 : 0, 1, left ? 0.4 : 1)));
  const swell = stage === 'about' && moving ? bump(time, 2.6, 3.2) : 0;
  parts.set('sphere-core', style(0, 0, 1 + 0.12 * swell));

  const ring = stage === 'connecting' && moving ? restingPhase + (360 * time) / 2.4 : restingPhase;
  return { pose: moving ? stagePose(stage, shown, time) : heldStagePose(stage, shown), parts, ring };
}

/** Pip moving through a stage. */
function stagePose(stage: SceneStage, tools: readonly SceneTool[], t: number): Pose {
  switch (stage) {
    case 'looking':
      return moodPose('look', t);
    case 'oops':
      return moodPose('oops', t);
    case 'drafting':
      return moodPose('think', t);
    case 'choosing': {
      const e = ease(t, 0.1, 0.6);
      return { ...moodPose('idle', t), gaze: { x: -0.5 * e, y: 0.8 * e } };
    }
    case 'waiting': {
      const waved = moodPose('wave', t);
      return { ...waved, blink: Math.max(waved.blink, ease(t, 2.4, 3.2) * 0.6) };
    }
    case 'about': {
      const look = ease(t, 0.1, 0.5) - ease(t, 3.1, 3.6);
      return { ...moodPose('idle', t), gaze: { x: gazeAtNotes.x * look, y: gazeAtNotes.y * look }, arms: 0.3 * look };
    }
    case 'connecting': {
      const connecting = tools.map((tool, k) => ({ tool, k })).filter(({ tool }) => tool.state === 'connecting');
      const thinking = moodPose('think', t);
      if (connecting.length === 0) return thinking;
      const { k } = connecting[Math.floor(t / 1.4) % connecting.length]!;
      const left = k < 2;
      return { ...thinking, gaze: { x: -0.8, y: 0.3 + 0.1 * k }, arms: left ? 0.4 : 0.25 };
    }
    case 'connected': {
      const failed = tools.findIndex((tool) => tool.state === 'failed');
      const base = moodPose('idle', t);
      const results = tools.filter((tool) => tool.state === 'connected' || tool.state === 'failed').length;
      const following = Math.min(results - 1, Math.floor(Math.max(0, t - 0.2) / 0.6));
      const gaze = { x: -0.8, y: 0.3 + 0.1 * Math.max(0, following) };
      if (failed < 0) return { ...base, gaze };
      const at = revealAt(tools, failed)!;
      const oops = moodPose('oops', Math.max(0, t - at));
      return t < at + 0.3 ? { ...base, gaze } : { ...oops, gaze: oops.gaze!.y > 0.01 ? oops.gaze : gaze };
    }
  }
}
