import { kinds } from '../kinds';
import { handLine, wobblyEllipse, type Point } from './draw';
import { ringDot, restingPhase, round1 } from './geometry';
import type { PartStyle } from './pose';
import {
  coreRadius, crateLabel, deskPoint, deskTop, labelCharWidth, labelFont, labelLineGap, mostLabelScale, shadowPoint, sphereCentre, sphereRadius, sphereRing, stand,
  type Area, type CrateSpot,
} from './desk';

// The drawn pieces of the isometric desk: the stand, the glass sphere with its core and ring, and
// the open crates. Parts that move carry a `data-pose` name; frames write their transforms.

const ink = { stroke: 'var(--ink)' };
const r1 = (p: Point) => `${round1(p.x)} ${round1(p.y)}`;

export function Stand() {
  const rx = stand.radius * Math.cos(Math.PI / 6) * Math.SQRT2;
  const ry = stand.radius * 0.5 * Math.SQRT2;
  const top = deskPoint(stand.x, stand.y, deskTop + stand.height);
  const bottom = deskPoint(stand.x, stand.y, deskTop);
  const shadow = shadowPoint(stand.x, stand.y, deskTop + stand.height);
  return (
    <g>
      <ellipse cx={shadow.x} cy={shadow.y} rx={rx} ry={ry} className="desk-shadow" />
      <path
        d={`M${round1(top.x - rx)} ${round1(top.y)}L${round1(bottom.x - rx)} ${round1(bottom.y)}A${round1(rx)} ${round1(ry)} 0 0 0 ${round1(bottom.x + rx)} ${round1(bottom.y)}L${round1(top.x + rx)} ${round1(top.y)}Z`}
        className="desk-side-fill desk-ink"
        strokeWidth={2}
      />
      <ellipse cx={top.x} cy={top.y} rx={rx} ry={ry} className="desk-fill desk-ink" strokeWidth={2} />
    </g>
  );
}

/** A socket on the stand's drum, `degrees` round from its front, half way up. */
export function standSocket(degrees: number): Point {
  const a = (degrees * Math.PI) / 180;
  return deskPoint(stand.x + stand.radius * Math.sin(a), stand.y + stand.radius * Math.cos(a), deskTop + stand.height / 2);
}

const corePath = handLine(wobblyEllipse({ x: 0, y: 0 }, coreRadius, coreRadius, 2, 48), { closed: true, seed: 2 });
const glassPath = handLine(wobblyEllipse({ x: 0, y: 0 }, sphereRadius, sphereRadius, 7, 64), { closed: true, seed: 7 });

/** The ring's anchor for each memory kind, about the sphere's centre, at rest. */
export function kindAnchor(index: number, phase = restingPhase): Point {
  const dot = ringDot(sphereRing, phase, index);
  return { x: dot.x, y: dot.y };
}

/** The glass sphere with the core and the ring of kind anchors (`sphere-dot:i`, moved about the
 * sphere's centre); `back` and `front` are drawn behind and in front of the core. */
export function Sphere({ back, front }: { back?: React.ReactNode; front?: React.ReactNode }) {
  return (
    <g transform={`translate(${r1(sphereCentre)})`}>
      <path d={glassPath} style={{ fill: 'var(--glass)', fillOpacity: 'var(--glass-opacity)' }} />
      {kinds.map((kind, index) => {
        const anchor = kindAnchor(index);
        return <circle key={kind} data-pose={`sphere-dot:${index}`} r={sphereRing.rMax} style={{ fill: 'var(--scene-dot)', transform: `translate(${anchor.x}px, ${anchor.y}px)` }} />;
      })}
      {back}
      <g data-pose="sphere-core" style={{ transformBox: 'fill-box', transformOrigin: 'center' }}>
        <path d={corePath} className="brand-fill desk-ink" strokeWidth={2.4} />
        <ellipse cx={-coreRadius * 0.35} cy={-coreRadius * 0.4} rx={coreRadius * 0.28} ry={coreRadius * 0.14} transform={`rotate(-32 ${round1(-coreRadius * 0.35)} ${round1(-coreRadius * 0.4)})`} fill="#fff" fillOpacity={0.35} />
      </g>
      {front}
      <path d={glassPath} fill="none" style={ink} strokeWidth={2.4} />
      <ellipse cx={-sphereRadius * 0.45} cy={-sphereRadius * 0.55} rx={sphereRadius * 0.16} ry={sphereRadius * 0.07} transform={`rotate(-40 ${round1(-sphereRadius * 0.45)} ${round1(-sphereRadius * 0.55)})`} fill="#fff" fillOpacity={0.45} />
    </g>
  );
}

function corners(spot: CrateSpot, z: number, inset = 0) {
  const h = spot.size / 2 - inset;
  return [
    deskPoint(spot.x - h, spot.y - h, z),
    deskPoint(spot.x + h, spot.y - h, z),
    deskPoint(spot.x + h, spot.y + h, z),
    deskPoint(spot.x - h, spot.y + h, z),
  ] as [Point, Point, Point, Point];
}

// Crates take their colours from classes: they are many, and classes cost less than styles.
const tone = (area: Area, step: number, outlined = true) => `tone-${area}-${step}${outlined ? ' desk-ink' : ''}`;

/** The inside of a crate, drawn before what falls into it. */
export function CrateBack({ spot, area, seed }: { spot: CrateSpot; area: Area; seed: number }) {
  const [fb, fr, ff, fl] = corners(spot, deskTop);
  const [rb, rr, , rl] = corners(spot, deskTop + spot.height);
  const shadow = shadowPoint(spot.x, spot.y, deskTop + spot.height);
  const floor = deskPoint(spot.x, spot.y, deskTop);
  return (
    <g>
      <ellipse cx={shadow.x} cy={floor.y + 4} rx={spot.size * 0.95} ry={spot.size * 0.45} className="desk-shadow" />
      <path d={handLine([fb, fr, ff, fl], { closed: true, seed })} className={tone(area, 4, false)} />
      <path d={handLine([fl, fb, rb, rl], { closed: true, seed: seed + 1 })} className={tone(area, 5)} strokeWidth={1.6} />
      <path d={handLine([fb, fr, rr, rb], { closed: true, seed: seed + 2 })} className={tone(area, 4)} strokeWidth={1.6} />
    </g>
  );
}

interface CrateFrontProps {
  spot: CrateSpot;
  area: Area;
  name: string;
  seed: number;
  compact?: boolean;
  /** How much larger than its full-size 11.5 units the name is drawn. */
  labelScale?: number;
}

/** The two outer walls, the rim round the opening and, unless compact, the name plate. */
export function CrateFront({ spot, area, name, seed, compact = false, labelScale = mostLabelScale }: CrateFrontProps) {
  const [, fr, ff, fl] = corners(spot, deskTop);
  const rim = corners(spot, deskTop + spot.height);
  const inner = corners(spot, deskTop + spot.height, Math.max(5, spot.size * 0.07));
  const [, rr, rf, rl] = rim;
  const plate = deskPoint(spot.x + spot.size / 2, spot.y + spot.size / 2, deskTop + spot.height / 2);
  const lines = crateLabel(name, spot.labelChars);
  const grown = labelScale / mostLabelScale;
  const lineGap = labelLineGap * grown;
  const charWidth = labelCharWidth * grown;
  const plateH = 10 + lineGap * lines.length;
  const plateW = Math.min(spot.labelChars, Math.max(...lines.map((line) => line.length), 1)) * charWidth + 16;
  return (
    <g>
      <path d={handLine([fl, ff, rf, rl], { closed: true, seed: seed + 3 })} className={tone(area, 2)} strokeWidth={2} />
      <path d={handLine([ff, fr, rr, rf], { closed: true, seed: seed + 4 })} className={tone(area, 3)} strokeWidth={2} />
      <path d={handLine(rim, { closed: true, seed: seed + 5 }) + handLine(inner, { closed: true, seed: seed + 6 })} fillRule="evenodd" className={tone(area, 1)} strokeWidth={2} />
      {!compact && lines.length > 0 && (
        <g transform={`translate(${round1(plate.x)} ${round1(plate.y + 8)})`}>
          <path
            d={handLine([{ x: -plateW / 2, y: -plateH / 2 }, { x: plateW / 2, y: -plateH / 2 }, { x: plateW / 2, y: plateH / 2 }, { x: -plateW / 2, y: plateH / 2 }], { closed: true, seed: seed + 7 })}
            className="desk-paper desk-ink"
            strokeWidth={1.4}
          />
          {lines.map((line, index) => (
            <text key={index} className="scene-text" textAnchor="middle" y={round1(-plateH / 2 + 5 + lineGap * (index + 0.8))} fontSize={round1(labelFont * labelScale)} fontWeight={600} style={{ fill: '#17181c' }}>
              {line}
            </text>
          ))}
        </g>
      )}
    </g>
  );
}

/** The desk top under everything: a wide isometric slab. */
export function DeskTop({ from, to }: { from: Point; to: Point }) {
  const top = [deskPoint(from.x, from.y, deskTop), deskPoint(to.x, from.y, deskTop), deskPoint(to.x, to.y, deskTop), deskPoint(from.x, to.y, deskTop)] as [Point, Point, Point, Point];
  const low = (p: Point) => ({ x: p.x, y: p.y + deskTop });
  const [, right, front, left] = top;
  return (
    <g>
      <path d={handLine([left, front, low(front), low(left)], { closed: true, seed: 11 })} className="desk-side-fill desk-ink" strokeWidth={2} />
      <path d={handLine([front, right, low(right), low(front)], { closed: true, seed: 12 })} className="desk-side-2-fill desk-ink" strokeWidth={2} />
      <path d={handLine(top, { closed: true, seed: 13 })} className="desk-fill desk-ink" strokeWidth={2} />
    </g>
  );
}

/** The ring's kind anchors turned to `phase` degrees. */
export function sphereDots(phase: number, parts: Map<string, PartStyle>): void {
  kinds.forEach((_, index) => {
    const anchor = kindAnchor(index, phase);
    parts.set(`sphere-dot:${index}`, { transform: `translate(${anchor.x}px, ${anchor.y}px)` });
  });
}

/** The green tick of something done, centred on its place. */
export function Tick() {
  return (
    <>
      <circle r={11} style={{ fill: 'var(--success)', ...ink }} strokeWidth={1.6} />
      <path d="M-4.5 0.5L-1.2 3.8L4.8 -3.2" fill="none" stroke="#fff" strokeWidth={2.2} strokeLinecap="round" strokeLinejoin="round" />
    </>
  );
}
