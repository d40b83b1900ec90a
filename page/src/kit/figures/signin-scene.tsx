import { useEffect, useRef } from 'react';
import { kinds, type Kind } from '../kinds';
import { framesWhileShown, useReducedMotion } from '../motion';
import { bump, ease, handLine, type Point } from './draw';
import { round1, round3 } from './geometry';
import { Tick } from './desk-parts';
import { PipFigure } from './pip';
import { applyParts, partStyles, pipRings, type PartStyle, type Pose } from './pose';

// The sign-in scene: a fourteen-second story on an isometric desk. Three notes from other apps fly
// through Pip's hands into their project crates; then Claude is asked when the launch is, and the
// answer comes from the note filed under Launch.

export const loopSeconds = 14;
const c30 = Math.cos(Math.PI / 6);

/** A desk point (x, y, height) on the drawing. */
export function project(x: number, y: number, z: number): Point {
  return { x: 400 + (x - y) * c30, y: 470 + (x + y) * 0.5 - z };
}

const deskTop = 14;
const pipScale = 2.4;
const pipFeet = project(0, 0, 58);
const carry = { x: pipFeet.x, y: pipFeet.y - 90 * pipScale };

type Area = 'product' | 'growth' | 'clients';

interface Crate {
  name: string;
  area: Area;
  x: number;
  y: number;
  lean: number;
  hop: number;
}

const crateSize = 112;
const crateHeight = 52;
const crates: Crate[] = [
  { name: 'Launch', area: 'product', x: 20, y: 300, lean: -10, hop: 0 },
  { name: 'Website', area: 'growth', x: 160, y: 160, lean: 0, hop: 5 },
  { name: 'Hiring', area: 'clients', x: 300, y: 20, lean: 10, hop: 0 },
];

interface Note {
  app: string;
  kind: Kind;
  lines: string[];
  from: string;
  x: number;
  y: number;
}

const noteSize = { w: 232, h: 104 };
const notes: Note[] = [
  { app: 'gpt', kind: 'decision', lines: ['Agreed: the launch moves', 'to April.'], from: 'ChatGPT · 3 Nov', x: 24, y: 40 },
  { app: 'gmail', kind: 'fact', lines: ['Homepage copy, final version'], from: 'Email · 31 Oct', x: 284, y: 24 },
  { app: 'slack', kind: 'status', lines: ['Interviews booked for Friday'], from: 'Slack · #hiring', x: 544, y: 40 },
];

const panel = { x: 150, y: 714, w: 500, h: 134 };

function rim(crate: Crate): Point {
  return project(crate.x, crate.y, deskTop + crateHeight);
}

/** A point on an arc from a to b that rises `lift` units at its middle. */
function arc(a: Point, b: Point, u: number, lift: number): Point {
  return { x: a.x + (b.x - a.x) * u, y: a.y + (b.y - a.y) * u - lift * Math.sin(Math.PI * u) };
}

function move(x: number, y: number, r = 0, s = 1): string {
  return `translate(${round1(x)}px, ${round1(y)}px) rotate(${round1(r)}deg) scale(${round3(s)}, ${round3(s)})`;
}

/** Everything that moves, `t` seconds into the loop: Pip's pose and the styles of the scene's parts. */
export function signInFrame(time: number): { pose: Pose; parts: Map<string, PartStyle> } {
  const t = ((time % loopSeconds) + loopSeconds) % loopSeconds;
  const parts = new Map<string, PartStyle>();
  const fade = 1 - ease(t, 12.9, 13.6);
  const bob = 1.6 * Math.sin((2 * Math.PI * 6 * t) / loopSeconds);
  let arms = 0;
  let lean = 0;
  let hop = 8 * bump(t, 8.9, 9.3);
  let swell = 0;
  const reach = [0, 0, 0, 0, 0];
  const hands = { x: carry.x, y: carry.y - bob * pipScale };

  notes.forEach((note, n) => {
    const s = 0.8 + 1.8 * n;
    const crate = crates[n]!;
    const settle = ease(t, s - 0.3, s + 0.05);
    parts.set(`note:${n}`, { transform: move(0, -14 * (1 - settle), -4 * (1 - settle)), opacity: round3(settle * fade) });
    const tick = ease(t, s + 0.15, s + 0.4);
    parts.set(`tick:${n}`, { transform: move(0, 0, 0, 0.6 + 0.4 * tick), opacity: tick > 0 ? 1 : 0 });

    // The note's token: into Pip's hands, onto the crate's rim, down into the crate.
    const start = { x: note.x + noteSize.w / 2, y: note.y + noteSize.h / 2 };
    const onRim = rim(crate);
    let token = start;
    if (t >= s + 0.2) token = arc(start, hands, ease(t, s + 0.2, s + 0.85), 50);
    if (t >= s + 1.35) token = arc(hands, onRim, ease(t, s + 1.35, s + 2), 40);
    if (t >= s + 2) token = { x: onRim.x, y: onRim.y + 46 * ease(t, s + 2, s + 2.35) };
    if (n === 0) token = { x: token.x, y: token.y - 30 * ease(t, 8.9, 9.4) };
    parts.set(`token:${n}`, { transform: move(token.x, token.y), opacity: t >= s + 0.2 ? round3(fade) : 0 });

    arms += ease(t, s + 0.45, s + 0.8) - ease(t, s + 1.35, s + 1.9);
    const filing = bump(t, s + 1.25, s + 2);
    lean += crate.lean * filing;
    hop += crate.hop * filing;
    const pull = bump(t, s + 0.8, s + 1.4);
    reach[kinds.indexOf(note.kind)] = Math.max(reach[kinds.indexOf(note.kind)] ?? 0, pull);
    swell = Math.max(swell, pull);
  });

  // The question, the typing and the answer.
  const asked = ease(t, 7.6, 8.0);
  parts.set('placeholder', { transform: move(0, 0), opacity: round3(1 - asked * fade) });
  parts.set('question', { transform: move(0, 8 * (1 - asked)), opacity: round3(asked * fade) });
  const typing = t >= 8.0 && t < 8.9 ? 1 : 0;
  for (let d = 0; d < 3; d++) {
    parts.set(`typing:${d}`, { transform: move(0, -3 * bump((t - 8.0 - 0.15 * d) % 0.6, 0, 0.45)), opacity: typing });
  }
  const answered = ease(t, 8.9, 9.3);
  parts.set('answer', { transform: move(0, 8 * (1 - answered)), opacity: round3(answered * fade) });
  const sourced = ease(t, 9.1, 9.6) * fade;
  parts.set('trail', { transform: move(0, 0), opacity: round3(sourced) });
  parts.set('source', { transform: move(0, 0), opacity: round3(sourced) });

  const turned = ease(t, 7.8, 8.2) - ease(t, 12.3, 12.9);
  const pose: Pose = {
    phase: 22 + (360 * t) / loopSeconds + 360 * ease(t, 7.9, 9.0),
    bob,
    hop,
    blink: Math.max(bump(t, 3.0, 3.18), bump(t, 7.1, 7.28), bump(t, 12.4, 12.58)),
    arms,
    lean,
    swell,
    reach,
    gaze: { x: -0.35 * turned, y: 0.85 * turned },
  };
  return { pose, parts };
}

/** Everything drawn at time t: the scene's parts and Pip's, by their pose names. */
function allParts(t: number): Map<string, PartStyle> {
  const { pose, parts } = signInFrame(t);
  for (const [name, style] of partStyles(pose, pipRings.normal)) parts.set(name, style);
  return parts;
}

const ink = { stroke: 'var(--ink)', strokeLinejoin: 'round' as const, strokeLinecap: 'round' as const };

function Board() {
  const half = 430;
  const top = [project(-half, -half, deskTop), project(half, -half, deskTop), project(half, half, deskTop), project(-half, half, deskTop)];
  const low = (p: Point) => ({ x: p.x, y: p.y + deskTop });
  const [, right, front, left] = top as [Point, Point, Point, Point];
  return (
    <g>
      <path d={handLine([left, front, low(front), low(left)], { closed: true, seed: 11 })} style={{ fill: 'var(--desk-side)', ...ink }} strokeWidth={2} />
      <path d={handLine([front, right, low(right), low(front)], { closed: true, seed: 12 })} style={{ fill: 'var(--desk-side-2)', ...ink }} strokeWidth={2} />
      <path d={handLine(top, { closed: true, seed: 13 })} style={{ fill: 'var(--desk)', ...ink }} strokeWidth={2} />
    </g>
  );
}

function Plinth() {
  const radius = 62;
  const rx = radius * c30 * Math.SQRT2;
  const ry = radius * 0.5 * Math.SQRT2;
  const top = project(0, 0, 58);
  const bottom = project(0, 0, deskTop);
  const shadow = project(0, 0.55 * (58 - deskTop), deskTop);
  return (
    <g>
      <ellipse cx={shadow.x} cy={shadow.y} rx={rx} ry={ry} style={{ fill: 'var(--desk-shadow)' }} />
      <path
        d={`M${round1(top.x - rx)} ${round1(top.y)}L${round1(bottom.x - rx)} ${round1(bottom.y)}A${round1(rx)} ${round1(ry)} 0 0 0 ${round1(bottom.x + rx)} ${round1(bottom.y)}L${round1(top.x + rx)} ${round1(top.y)}Z`}
        style={{ fill: 'var(--desk-side)', ...ink }}
        strokeWidth={2}
      />
      <ellipse cx={top.x} cy={top.y} rx={rx} ry={ry} style={{ fill: 'var(--desk)', ...ink }} strokeWidth={2} />
    </g>
  );
}

function crateCorners(crate: Crate, z: number, inset = 0) {
  const h = crateSize / 2 - inset;
  return {
    back: project(crate.x - h, crate.y - h, z),
    right: project(crate.x + h, crate.y - h, z),
    front: project(crate.x + h, crate.y + h, z),
    left: project(crate.x - h, crate.y + h, z),
  };
}

const tone = (crate: Crate, step: number) => `var(--${crate.area}-${step})`;

/** The inside of a crate, drawn before what falls into it. */
function CrateBack({ crate, seed }: { crate: Crate; seed: number }) {
  const floor = crateCorners(crate, deskTop);
  const rimLevel = crateCorners(crate, deskTop + crateHeight);
  return (
    <g>
      <path d={handLine([floor.back, floor.right, floor.front, floor.left], { closed: true, seed })} style={{ fill: tone(crate, 4) }} />
      <path d={handLine([floor.left, floor.back, rimLevel.back, rimLevel.left], { closed: true, seed: seed + 1 })} style={{ fill: tone(crate, 5), ...ink }} strokeWidth={1.6} />
      <path d={handLine([floor.back, floor.right, rimLevel.right, rimLevel.back], { closed: true, seed: seed + 2 })} style={{ fill: tone(crate, 4), ...ink }} strokeWidth={1.6} />
    </g>
  );
}

/** The two outer walls, the rim round the opening and the name plate. */
function CrateFront({ crate, seed }: { crate: Crate; seed: number }) {
  const floor = crateCorners(crate, deskTop);
  const rimLevel = crateCorners(crate, deskTop + crateHeight);
  const inner = crateCorners(crate, deskTop + crateHeight, 7);
  const ring = (c: typeof rimLevel) => [c.back, c.right, c.front, c.left];
  const plate = project(crate.x + crateSize / 2, crate.y + crateSize / 2, deskTop + crateHeight / 2);
  return (
    <g>
      <path d={handLine([floor.left, floor.front, rimLevel.front, rimLevel.left], { closed: true, seed: seed + 3 })} style={{ fill: tone(crate, 2), ...ink }} strokeWidth={2} />
      <path d={handLine([floor.front, floor.right, rimLevel.right, rimLevel.front], { closed: true, seed: seed + 4 })} style={{ fill: tone(crate, 3), ...ink }} strokeWidth={2} />
      <path
        d={handLine(ring(rimLevel), { closed: true, seed: seed + 5 }) + handLine(ring(inner), { closed: true, seed: seed + 6 })}
        fillRule="evenodd"
        style={{ fill: tone(crate, 1), ...ink }}
        strokeWidth={2}
      />
      <g transform={`translate(${round1(plate.x)} ${round1(plate.y + 6)})`}>
        <path d={handLine([{ x: -42, y: -13 }, { x: 42, y: -13 }, { x: 42, y: 13 }, { x: -42, y: 13 }], { closed: true, seed: seed + 7 })} style={{ fill: 'var(--paper)', ...ink }} strokeWidth={1.6} />
        <text className="scene-text" textAnchor="middle" y={5} fontSize={15} fontWeight={600} style={{ fill: '#17181c' }}>
          {crate.name}
        </text>
      </g>
    </g>
  );
}

function Sheet({ w, h, seed, width }: { w: number; h: number; seed: number; width: number }) {
  const fold = Math.min(16, w / 4);
  return (
    <>
      <path d={handLine([{ x: 0, y: 0 }, { x: w - fold, y: 0 }, { x: w, y: fold }, { x: w, y: h }, { x: 0, y: h }], { closed: true, seed })} style={{ fill: 'var(--paper)', ...ink }} strokeWidth={width} />
      <path d={handLine([{ x: w - fold, y: 0 }, { x: w - fold, y: fold }, { x: w, y: fold }], { seed: seed + 1 })} fill="none" style={ink} strokeWidth={width} />
    </>
  );
}

function NoteCard({ note, n, mark }: { note: Note; n: number; mark: string | undefined }) {
  return (
    <g transform={`translate(${note.x} ${note.y})`}>
      <g data-pose={`note:${n}`} style={{ transformBox: 'fill-box', transformOrigin: 'center', opacity: 0 }}>
        <Sheet w={noteSize.w} h={noteSize.h} seed={20 + 3 * n} width={2} />
        {mark && <image href={mark} x={14} y={14} width={24} height={24} />}
        <text className="scene-text" x={46} y={31} fontSize={12} fontWeight={600} style={{ fill: '#6b6d73' }}>
          {note.kind[0]!.toUpperCase() + note.kind.slice(1)}
        </text>
        {note.lines.map((line, index) => (
          <text key={line} className="scene-text" x={14} y={58 + 17 * index} fontSize={14} fontWeight={500} style={{ fill: '#17181c' }}>
            {line}
          </text>
        ))}
        <text className="scene-text" x={14} y={noteSize.h - 10} fontSize={11} style={{ fill: '#8a8c92' }}>
          {note.from}
        </text>
        <g transform={`translate(${noteSize.w - 6} 6)`}>
          <g data-pose={`tick:${n}`} style={{ transformBox: 'fill-box', transformOrigin: 'center', opacity: 0 }}>
            <Tick />
          </g>
        </g>
      </g>
    </g>
  );
}

function Token({ n }: { n: number }) {
  return (
    <g data-pose={`token:${n}`} style={{ opacity: 0 }}>
      <g transform="translate(-13 -16)">
        <Sheet w={26} h={32} seed={40 + n} width={1.6} />
        <line x1={5} y1={13} x2={19} y2={13} style={ink} strokeWidth={1.4} />
        <line x1={5} y1={20} x2={16} y2={20} style={ink} strokeWidth={1.4} />
      </g>
    </g>
  );
}

function ChatPanel({ claudeMark }: { claudeMark: string | undefined }) {
  const launch = rim(crates[0]!);
  const row = { x: panel.x + 66, q: panel.y + 44, a: panel.y + 84, s: panel.y + 110 };
  return (
    <g>
      <path
        data-pose="trail"
        d={`M${round1(launch.x)} ${round1(launch.y + 10)}Q${round1(launch.x - 20)} ${panel.y - 40} ${row.x - 20} ${panel.y + 4}`}
        fill="none"
        style={{ stroke: 'var(--brand)', opacity: 0 }}
        strokeWidth={3}
        strokeDasharray="1 9"
        strokeLinecap="round"
      />
      <path
        d={handLine([
          { x: panel.x, y: panel.y }, { x: panel.x + panel.w, y: panel.y },
          { x: panel.x + panel.w, y: panel.y + panel.h }, { x: panel.x, y: panel.y + panel.h },
        ], { closed: true, seed: 50 })}
        style={{ fill: 'var(--paper)', ...ink }}
        strokeWidth={2}
      />
      {claudeMark && <image href={claudeMark} x={panel.x + 22} y={panel.y + 24} width={30} height={30} />}
      <text data-pose="placeholder" className="scene-text" x={row.x} y={row.q} fontSize={17} style={{ fill: '#8a8c92' }}>
        Ask Claude…
      </text>
      <text data-pose="question" className="scene-text" x={row.x} y={row.q} fontSize={17} fontWeight={500} style={{ fill: '#17181c', opacity: 0 }}>
        When do we launch?
      </text>
      {[0, 1, 2].map((d) => (
        <circle key={d} data-pose={`typing:${d}`} cx={row.x + 6 + 14 * d} cy={row.a - 6} r={4} style={{ fill: '#8a8c92', opacity: 0 }} />
      ))}
      <text data-pose="answer" className="scene-text" x={row.x} y={row.a} fontSize={20} fontWeight={600} style={{ fill: '#17181c', opacity: 0 }}>
        April.
      </text>
      <text data-pose="source" className="scene-text" x={row.x} y={row.s} fontSize={13} style={{ fill: '#6b6d73', opacity: 0 }}>
        From ChatGPT, 3 Nov · Launch
      </text>
    </g>
  );
}

const heading = 'Save it from anywhere. Find it from any AI tool.';
const told =
  'A decision in a ChatGPT chat, an email and a Slack thread are saved to Quillon and filed under their projects. ' +
  'Later Claude asks when the launch is, and gets the answer: April, from ChatGPT, 3 Nov, saved under Launch.';

/** Shown still at this moment when the system asks for reduced motion: every note filed, the answer shown. */
const stillAt = 11;
const longestFrameMs = 100;

/** The marks of the apps the story names (by app id), as image addresses; the scene draws an
 * app without one as a bare note. */
type Marks = Readonly<Record<string, string>>;

export function SignInScene({ marks = {} }: { marks?: Marks }) {
  const reduced = useReducedMotion();
  const root = useRef<SVGSVGElement>(null);

  useEffect(() => {
    const element = root.current;
    if (!element) return;
    if (reduced) {
      applyParts(element, allParts(stillAt));
      return;
    }
    let t = 0;
    let last: number | null = null;
    return framesWhileShown(
      (now) => {
        t = (t + Math.min(longestFrameMs, now - (last ?? now)) / 1000) % loopSeconds;
        last = now;
        applyParts(element, allParts(t));
      },
      () => (last = null),
    );
  }, [reduced]);

  const first = signInFrame(reduced ? stillAt : 0).pose;
  return (
    <figure className="signin-scene">
      <h2>{heading}</h2>
      <svg ref={root} viewBox="0 0 800 900" aria-hidden="true">
        <Board />
        <Plinth />
        {crates.map((crate, n) => <CrateBack key={crate.name} crate={crate} seed={60 + 10 * n} />)}
        {notes.map((_, n) => <Token key={n} n={n} />)}
        {crates.map((crate, n) => <CrateFront key={crate.name} crate={crate} seed={60 + 10 * n} />)}
        <g transform={`translate(${round1(pipFeet.x)} ${round1(pipFeet.y)}) scale(${pipScale})`}>
          <PipFigure small={false} ring pose={first} />
        </g>
        {notes.map((note, n) => <NoteCard key={note.app} note={note} n={n} mark={marks[note.app]} />)}
        <ChatPanel claudeMark={marks.claude} />
      </svg>
      <p className="sr">{told}</p>
    </figure>
  );
}
