import { memo, type ReactNode, useEffect, useRef, useState } from 'react';
import { areaOf, crateLayout, pipDeskScale, setupPipFeet } from '../../kit/figures/desk';
import { CrateBack, CrateFront, DeskTop, Sphere, Stand, Tick, sphereDots, standSocket } from '../../kit/figures/desk-parts';
import { blendParts } from '../../kit/figures/blend';
import { ease, handLine, roundedRect, type Point } from '../../kit/figures/draw';
import { round1 } from '../../kit/figures/geometry';
import { PipFigure } from '../../kit/figures/pip';
import { applyParts, partStyles, pipRings, type PartStyle } from '../../kit/figures/pose';
import { useSceneLoop } from '../../kit/figures/scene-loop';
import { useReducedMotion } from '../../kit/motion';
import { appMarks } from '../../domain/apps/app-marks';
import { cablePieces, changeBlend, endless, sceneMoves, settleAfter, setupFrame, stageBlend, tileCentre, type SceneStage, type SceneTool } from './setup-frames';

// The desk beside the set-up wizard: the user's AI tools as tiles cabled to the sphere's stand,
// acting out looking, choosing, connecting, the report and the About-you draft. Decoration only.

export type { SceneStage, SceneToolState } from './setup-frames';

export interface SetupSceneProps {
  stage: SceneStage;
  tools: SceneTool[];
  projects: { id: string; name: string; out: boolean }[];
  /** The desktop's calm motion setting: null while the settings load, false without any. */
  calm: boolean | null;
}

const ink = { stroke: 'var(--ink)' };
const tileSize = 70;
const socket = standSocket(45);
const crateShift = { x: 20, y: 150 };

/** The cable from the socket to tile k: a sagging quadratic curve. */
function cableCurve(k: number): [Point, Point, Point] {
  const tile = tileCentre(k);
  const end = { x: tile.x + tileSize / 2, y: tile.y + 10 };
  const sag = { x: (socket.x + end.x) / 2, y: Math.max(socket.y, end.y) + 30 };
  return [socket, sag, end];
}

function cable(k: number): string {
  const [from, sag, end] = cableCurve(k);
  return `M${round1(from.x)} ${round1(from.y)}Q${round1(sag.x)} ${round1(sag.y)} ${round1(end.x)} ${round1(end.y)}`;
}

/** Piece `n` of the cable's `cablePieces`, from the socket end, as a line through points on it. */
function cablePiece(k: number, n: number): string {
  const [a, b, c] = cableCurve(k);
  const at = (u: number) => ({
    x: (1 - u) ** 2 * a.x + 2 * (1 - u) * u * b.x + u ** 2 * c.x,
    y: (1 - u) ** 2 * a.y + 2 * (1 - u) * u * b.y + u ** 2 * c.y,
  });
  const points = [0, 1, 2, 3, 4].map((step) => at((n + step / 4) / cablePieces));
  return points.map((point, index) => `${index === 0 ? 'M' : 'L'}${round1(point.x)} ${round1(point.y)}`).join('');
}

/** The loose end lying on the desk: from the tile to a plug short of the socket. */
function looseCable(k: number): { path: string; plug: Point } {
  const tile = tileCentre(k);
  const end = { x: tile.x + tileSize / 2, y: tile.y + 10 };
  const plug = { x: end.x + 0.55 * (socket.x - end.x), y: Math.max(socket.y, end.y) + 22 };
  return { path: `M${round1(end.x)} ${round1(end.y)}Q${round1(end.x + 10)} ${round1(plug.y + 8)} ${round1(plug.x)} ${round1(plug.y)}`, plug };
}

function Tile({ tool, k }: { tool: SceneTool; k: number }) {
  const centre = tileCentre(k);
  const mark = tool.logo ? appMarks[tool.logo] : undefined;
  const loose = looseCable(k);
  const h = tileSize / 2;
  return (
    <g>
      <path data-pose={`cable-loose:${k}`} d={loose.path} fill="none" style={ink} strokeWidth={2.4} strokeLinecap="round" />
      <g transform={`translate(${round1(loose.plug.x)} ${round1(loose.plug.y)})`}>
        <g data-pose={`plug:${k}`}>
          <rect x={-7} y={-5} width={14} height={10} rx={2} className="desk-side-2-fill desk-ink" strokeWidth={1.6} />
        </g>
      </g>
      {Array.from({ length: cablePieces }, (_, n) => (
        <path key={n} data-pose={`cable-dotted:${k}:${n}`} d={cablePiece(k, n)} fill="none" style={{ ...ink, opacity: 0 }} strokeWidth={2.4} strokeDasharray="2 7" strokeLinecap="round" />
      ))}
      <path data-pose={`cable-solid:${k}`} d={cable(k)} fill="none" style={{ stroke: 'var(--success)', opacity: 0 }} strokeWidth={3} strokeLinecap="round" />
      <g transform={`translate(${centre.x} ${centre.y})`}>
        <g data-pose={`tile:${k}`}>
          <path d={handLine(roundedRect(-h, -h, tileSize, tileSize, 10), { closed: true, seed: 80 + k })} className="desk-paper desk-ink" strokeWidth={2.2} />
          {mark ? (
            <image href={mark} x={-22} y={-22} width={44} height={44} />
          ) : (
            <text className="scene-text" textAnchor="middle" y={7} fontSize={20} fontWeight={700} style={{ fill: '#17181c' }}>
              {tool.name.slice(0, 2)}
            </text>
          )}
          <g transform={`translate(${h - 4} ${-h + 4})`}>
            <g data-pose={`tick:${k}`} style={{ opacity: 0 }}>
              <Tick />
            </g>
          </g>
        </g>
      </g>
    </g>
  );
}

function Note({ n }: { n: number }) {
  return (
    <g data-pose={`note:${n}`} style={{ opacity: 0 }}>
      <path d={handLine([{ x: -90, y: -44 }, { x: 90, y: -44 }, { x: 90, y: 44 }, { x: -90, y: 44 }], { closed: true, seed: 90 + n })} className="desk-paper desk-ink" strokeWidth={2} />
      <text className="scene-text" x={-76} y={-20} fontSize={13} fontWeight={600} style={{ fill: '#6b6d73' }}>About you</text>
      <line x1={-76} y1={2} x2={70} y2={2} stroke="#b4b6bb" strokeWidth={6} strokeLinecap="round" />
      <line x1={-76} y1={22} x2={30} y2={22} stroke="#b4b6bb" strokeWidth={6} strokeLinecap="round" />
    </g>
  );
}

/** A moving part drawn first as `style`; from then on only the frame loop moves it, so that a
 * new frame's end state never jumps ahead of its blend. */
function Posed({ pose, style, children }: { pose: string; style: PartStyle | undefined; children: ReactNode }) {
  const [first] = useState(style);
  return (
    <g data-pose={pose} style={first}>
      {children}
    </g>
  );
}

/** The scene's own time, kept across the frame loop's pauses and restarts. */
interface Clock {
  now: number;
  stage: SceneStage;
  stageAt: number;
  /** The last change of what is drawn, and how long its blend lasts. */
  changeAt: number;
  blend: number;
  /** The parts as last drawn, to blend from. */
  drawn: Map<string, PartStyle> | null;
  /** When each tool's tile began to pop in. */
  popAt: Map<string, number>;
}

/** Tools new to the scene pop in one after another, 0.15 s apart. */
function notePops(c: Clock, tools: readonly SceneTool[]): void {
  tools.filter((tool) => !c.popAt.has(tool.id)).forEach((tool, n) => c.popAt.set(tool.id, c.now + 0.15 * n));
}

function Scene({ stage, tools, projects, calm }: SetupSceneProps) {
  const reduced = useReducedMotion();
  const moving = sceneMoves(calm, reduced);
  const root = useRef<SVGSVGElement>(null);
  const shownTools = tools.slice(0, 4);
  const crates = projects.slice(0, 8);
  const out = crates.map((crate) => crate.out);
  const spots = crateLayout(crates.length, setupPipFeet.y, crateShift);
  const toolKey = shownTools.map((tool) => `${tool.id}:${tool.state}:${tool.logo ?? ''}`).join(',');
  const outKey = out.map((left) => (left ? 1 : 0)).join('');
  const clock = useRef<Clock>({ now: 0, stage, stageAt: 0, changeAt: -9, blend: stageBlend, drawn: null, popAt: new Map() });

  // Runs before the loop starts again: a new stage restarts the stage's time, and any change
  // blends in from what was last drawn.
  useEffect(() => {
    const c = clock.current;
    if (!c.drawn) return;
    if (c.stage !== stage) {
      c.stage = stage;
      c.stageAt = c.now;
      c.blend = stageBlend;
    } else {
      c.blend = changeBlend;
    }
    c.changeAt = c.now;
  }, [stage, toolKey, outKey]);

  useSceneLoop(root, true, (_, dt) => {
    const element = root.current;
    const c = clock.current;
    if (!element) return false;
    c.now += dt;
    notePops(c, shownTools);
    const since = c.now - c.stageAt;
    const arrived = shownTools.map((tool) => c.now - c.popAt.get(tool.id)!);
    const frame = setupFrame(stage, shownTools, since, moving, { out, arrived });
    sphereDots(frame.ring, frame.parts);
    const target = new Map([...frame.parts, ...partStyles(frame.pose, pipRings.normal)]);
    const blending = moving && c.drawn !== null && c.now - c.changeAt < c.blend;
    const parts = blending ? blendParts(c.drawn!, target, ease(c.now - c.changeAt, 0, c.blend)) : target;
    applyParts(element, parts);
    c.drawn = parts;
    const popping = arrived.some((age) => age < 0.35);
    return moving && (endless.includes(stage) || since < settleAfter || blending || popping);
  }, [stage, toolKey, outKey, moving]);

  const first = setupFrame(stage, shownTools, 0, moving, { out });
  return (
    <svg ref={root} className="setup-scene-ss" viewBox="-140 60 1020 840" aria-hidden="true" data-stage={stage} data-moving={moving ? 'yes' : 'no'}>
      <DeskTop from={{ x: -420, y: -300 }} to={{ x: 620, y: 700 }} />
      <Stand />
      <rect x={round1(socket.x - 9)} y={round1(socket.y - 7)} width={18} height={14} rx={3} className="desk-side-2-fill desk-ink" strokeWidth={1.6} />
      {spots.map((spot, n) => (
        <Posed key={crates[n]!.id} pose={`crate:${n}`} style={first.parts.get(`crate:${n}`)}>
          <CrateBack spot={spot} area={areaOf(null, n)} seed={60 + 10 * n} />
          <CrateFront spot={spot} area={areaOf(null, n)} name={crates[n]!.name} seed={60 + 10 * n} />
        </Posed>
      ))}
      <Sphere />
      {shownTools.map((tool, k) => <Tile key={tool.id} tool={tool} k={k} />)}
      <g transform={`translate(${setupPipFeet.x} ${setupPipFeet.y}) scale(${pipDeskScale})`}>
        <PipFigure small={false} ring pose={first.pose} />
      </g>
      {[0, 1, 2].map((n) => <Note key={n} n={n} />)}
    </svg>
  );
}


const sceneKey = ({ stage, tools, projects, calm }: SetupSceneProps) =>
  JSON.stringify([stage, calm, tools.slice(0, 4), projects.slice(0, 8)]);

/** Drawn again only when what it shows changes, not on every keystroke of the wizard. */
export const SetupScene = memo(Scene, (before, after) => sceneKey(before) === sceneKey(after));
