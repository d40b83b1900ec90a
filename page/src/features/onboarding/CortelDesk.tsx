import { useEffect, useMemo, useRef, useState } from 'react';
import { areaOf, cardLines, crateLayout, deskPipFeet, deskScale, labelFont, pipDeskScale, rimPoint, sphereCentre, sphereRadius, sphereRing } from '../../kit/figures/desk';
import { CrateBack, CrateFront, DeskTop, Sphere, Stand, kindAnchor, sphereDots } from '../../kit/figures/desk-parts';
import { bump, ease, handLine, type Point } from '../../kit/figures/draw';
import { ringDot, round1, round3 } from '../../kit/figures/geometry';
import { PipFigure } from '../../kit/figures/pip';
import { applyParts, neutralPose, partStyles, pipRings, type PartStyle, type Pose } from '../../kit/figures/pose';
import { useSceneLoop } from '../../kit/figures/scene-loop';
import { useShownScale } from '../../kit/figures/shown-scale';
import { kindNames, kinds } from '../../kit/kinds';
import { useReducedMotion } from '../../kit/motion';
import { deskSummary, queueItems, type DeskItem, type DeskProject, type DeskQueue, type DeskStage } from './desk-story';

// The cortel desk beside the agent onboarding: each item the AI tool finds flies in as a card,
// Pip tosses it into its project's crate and it lights up as a point in the sphere.

export interface CortelDeskProps {
  projects: DeskProject[];
  items: DeskItem[];
  stage?: DeskStage;
}

const ink = { stroke: 'var(--ink)' };
const hands: Point = { x: deskPipFeet.x, y: deskPipFeet.y - 90 * pipDeskScale };
const cardFrom: Point = { x: -60, y: 80 };
const card = { w: 250, chars: 30 };
const view = { x: -160, y: 40, w: 1120, h: 900 };

const move = (x: number, y: number, r = 0, s = 1): string =>
  `translate(${round1(x)}px, ${round1(y)}px) rotate(${round1(r)}deg) scale(${round3(s)})`;

function arc(a: Point, b: Point, u: number, lift: number): Point {
  return { x: a.x + (b.x - a.x) * u, y: a.y + (b.y - a.y) * u - lift * Math.sin(Math.PI * u) };
}

/** The k-th point of a kind in the sphere, about its centre, with the ring turned by `spin`. */
function pointAt(kindIndex: number, k: number, spin: number): Point & { front: boolean } {
  const anchor = ringDot(sphereRing, spin, kindIndex);
  const angle = k * 2.39996 + kindIndex;
  const distance = Math.min(0.3 * sphereRadius, 11 * Math.sqrt(k + 1));
  return { x: anchor.x + distance * Math.cos(angle), y: anchor.y + 0.55 * distance * Math.sin(angle), front: anchor.depth > 0 };
}

interface Flight {
  id: string;
  start: number;
  length: number;
}

interface Story {
  queue: DeskQueue;
  flight: Flight | null;
  landed: number;
  /** When each kind's label last began to flash. */
  flashes: Map<number, number>;
  born: Map<string, number>;
  stage: DeskStage;
  stageAt: number;
  t: number;
  over: boolean;
}

export function CortelDesk({ projects, items, stage = 'saving' }: CortelDeskProps) {
  const reduced = useReducedMotion();
  const root = useRef<SVGSVGElement>(null);
  const story = useRef<Story | null>(null);
  const [shown, setShown] = useState<string[]>(() => items.map((item) => item.id));
  const [flyingId, setFlying] = useState<string | null>(null);
  // Shown smaller than its view box, the desk draws its words larger; the loop reads the latest.
  const scale = deskScale(useShownScale(root, view.w, view.h));
  const cardScale = useRef(scale.card);
  cardScale.current = scale.card;

  // Items present at the first draw show at once; later ones queue for their flight.
  const ids = items.map((item) => item.id).join('\n');
  useEffect(() => {
    const current = story.current;
    const queue = queueItems(current?.queue ?? null, items.map((item) => item.id), reduced);
    if (!current) {
      story.current = { queue, flight: null, landed: -9, flashes: new Map(), born: new Map(), stage, stageAt: 0, t: 0, over: false };
    } else {
      const fresh = queue.shown.filter((id) => !current.queue.shown.includes(id));
      fresh.forEach((id) => current.born.set(id, current.t));
      current.queue = queue;
    }
    setShown(queue.shown);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ids, reduced]);

  useEffect(() => {
    const current = story.current;
    if (current && current.stage !== stage) {
      current.stage = stage;
      current.stageAt = current.t;
      current.over = false;
    }
  }, [stage]);

  const byId = useMemo(() => new Map(items.map((item) => [item.id, item])), [items]);
  const spots = crateLayout(projects.length, deskPipFeet.y);
  const spotOf = (projectId: string | null | undefined) => {
    const index = projects.findIndex((project) => project.id === projectId);
    return index < 0 ? null : spots[index]!;
  };
  // The rank of each shown item among the shown items of its kind.
  const ranks = new Map<string, number>();
  const perKind = new Map<number, number>();
  for (const id of shown) {
    const item = byId.get(id);
    if (!item) continue;
    const kind = kinds.indexOf(item.kind);
    ranks.set(id, perKind.get(kind) ?? 0);
    perKind.set(kind, (perKind.get(kind) ?? 0) + 1);
  }

  useSceneLoop(root, !reduced, (_, dt) => {
    const s = story.current;
    const element = root.current;
    if (!s || !element) return false;
    s.t += dt;
    const t = s.t;
    const parts = new Map<string, PartStyle>();
    const spin = 54 + 40 * t + (s.stage === 'reading' ? 110 * t : 0);
    const waiting = s.queue.waiting.length;

    // Start the next flight, or land the current one.
    if (!s.flight && waiting > 0 && t - s.landed >= (waiting > 2 ? 0.06 : 0.16)) {
      const id = s.queue.waiting[0]!;
      s.flight = { id, start: t, length: waiting > 2 || s.stage === 'done' ? 1.1 : 1.7 };
      setFlying(id);
    }
    let pose: Pose = {
      ...neutralPose,
      phase: spin,
      bob: 1.6 * Math.sin((2 * Math.PI * t) / 3),
      blink: bump(t % 4.2, 4.02, 4.2),
      arms: s.stage === 'saving' ? 0.12 : 0,
    };
    if (s.stage === 'connected') {
      const since = t - s.stageAt;
      pose = { ...pose, hop: 4 * (bump(since, 0, 0.4) + bump(since, 0.45, 0.85)), arms: 0.55 * bump(since, 0, 1.3) };
    }
    const flight = s.flight;
    if (flight) {
      const n = Math.min(1, (t - flight.start) / flight.length);
      const item = byId.get(flight.id);
      const kind = item ? kinds.indexOf(item.kind) : 0;
      const into = arc(cardFrom, hands, ease(n, 0, 0.34), 70);
      const grow = (1.1 - 0.15 * ease(n, 0, 0.34)) * cardScale.current;
      parts.set('flying-card', { transform: move(into.x, into.y, -6 * (1 - ease(n, 0, 0.34)), grow), opacity: n < 0.72 ? 1 : 0 });
      const reach = kinds.map((_, index) => (index === kind ? bump(n, 0.38, 0.72) : 0));
      pose = { ...pose, arms: Math.max(pose.arms, 0.6 * bump(n, 0.1, 0.8)), reach, lean: -9 * bump(n, 0.68, 0.95), hop: pose.hop + 3 * bump(n, 0.7, 0.9) };
      const spot = spotOf(item?.projectId);
      const target = spot ? rimPoint(spot) : (() => {
        const point = pointAt(kind, perKind.get(kind) ?? 0, spin);
        return { x: sphereCentre.x + point.x, y: sphereCentre.y + point.y };
      })();
      const dot = arc(hands, target, ease(n, 0.72, 1), 60);
      parts.set('flying-dot', { transform: move(dot.x, dot.y), opacity: n >= 0.72 && n < 1 ? 1 : 0 });
      if (n >= 1) {
        s.flight = null;
        s.landed = t;
        s.flashes.set(kind, t);
        s.born.set(flight.id, t);
        s.queue = { shown: [...s.queue.shown, flight.id], waiting: s.queue.waiting.slice(1) };
        setShown(s.queue.shown);
        setFlying(null);
      }
    } else {
      parts.set('flying-card', { transform: move(cardFrom.x, cardFrom.y), opacity: 0 });
      parts.set('flying-dot', { transform: move(hands.x, hands.y), opacity: 0 });
    }

    // Points in the sphere turn with the ring; new ones swell and send out a ring.
    const counts = new Map<number, number>();
    for (const id of s.queue.shown) {
      const item = byId.get(id);
      if (!item) continue;
      const kind = kinds.indexOf(item.kind);
      const k = counts.get(kind) ?? 0;
      counts.set(kind, k + 1);
      const point = pointAt(kind, k, spin);
      const age = t - (s.born.get(id) ?? -9);
      const swell = age < 0.6 ? 1 + 0.5 * Math.sin((Math.PI * age) / 0.6) : 1;
      parts.set(`point:${id}`, { transform: move(point.x, point.y, 0, swell), opacity: point.front ? 1 : 0.6 });
      const wave = age < 0.9 ? age / 0.9 : 1;
      parts.set(`wave:${id}`, { transform: move(point.x, point.y, 0, 0.96 + 1.24 * wave), opacity: round3(1 - wave) });
    }
    sphereDots(spin, parts);

    const sinceStage = t - s.stageAt;
    if (s.stage === 'done') {
      kinds.forEach((_, kind) => {
        if ((counts.get(kind) ?? 0) > 0 && !s.flashes.has(-1 - kind)) {
          s.flashes.set(kind, s.stageAt + 0.6);
          s.flashes.set(-1 - kind, 0);
        }
      });
    }
    kinds.forEach((_, kind) => {
      const at = s.flashes.get(kind);
      const on = at !== undefined && t >= at && t - at < 1.6 ? 1 : 0;
      parts.set(`kind-label:${kind}`, { transform: move(0, -6 * on), opacity: on });
    });
    const swell = s.stage === 'done' ? bump(sinceStage, 0.1, 0.9) : 0;
    parts.set('sphere-core', { transform: move(0, 0, 0, 1 + 0.12 * swell) });

    applyParts(element, parts);
    applyParts(element, partStyles(pose, pipRings.normal));

    const lastFlash = Math.max(s.landed, ...[...s.flashes.entries()].filter(([kind]) => kind >= 0).map(([, at]) => at));
    s.over = s.stage === 'done' && !s.flight && s.queue.waiting.length === 0 && t - lastFlash >= 1.7 && sinceStage >= 1.4;
    return !s.over;
  }, [ids, stage]);

  const flying = flyingId === null ? undefined : byId.get(flyingId);
  const summary = deskSummary(stage, items, projects);
  return (
    <figure className="cortel-desk-figure">
      <svg
        ref={root}
        className="cortel-desk"
        viewBox={`${view.x} ${view.y} ${view.w} ${view.h}`}
        aria-hidden="true"
        data-stage={stage}
        data-compact={scale.compact ? 'yes' : 'no'}
      >
        <DeskTop from={{ x: -420, y: -300 }} to={{ x: 720, y: 760 }} />
        <Stand />
        {spots.map((spot, n) => (
          <CrateBack key={projects[n]!.id} spot={spot} area={areaOf(projects[n]!.area, n)} seed={60 + 10 * n} />
        ))}
        {spots.map((spot, n) => (
          <CrateFront
            key={projects[n]!.id}
            spot={spot}
            area={areaOf(projects[n]!.area, n)}
            name={projects[n]!.name}
            seed={60 + 10 * n}
            compact={scale.compact}
            labelScale={scale.label}
          />
        ))}
        <Sphere
          front={shown.map((id) => {
            const item = byId.get(id);
            if (!item) return null;
            const point = pointAt(kinds.indexOf(item.kind), ranks.get(id) ?? 0, 54);
            const at = { transform: move(point.x, point.y) };
            return (
              <g key={id}>
                <circle data-pose={`wave:${id}`} r={5} fill="none" style={{ stroke: 'var(--brand)', ...at, opacity: 0 }} strokeWidth={1.4} />
                <circle data-pose={`point:${id}`} r={3.6} style={{ fill: 'var(--scene-dot)', ...at, opacity: point.front ? 1 : 0.6 }} />
              </g>
            );
          })}
        />
        {!scale.compact && kinds.map((kind, index) => {
          const anchor = kindAnchor(index);
          return (
            <text key={kind} data-pose={`kind-label:${index}`} className="scene-text" x={round1(sphereCentre.x + anchor.x + 12)} y={round1(sphereCentre.y + anchor.y - 10)} fontSize={round1(labelFont * 1.2 * scale.label)} fontWeight={600} style={{ fill: 'var(--ink)', opacity: 0 }}>
              {kindNames[kind]}
            </text>
          );
        })}
        <g transform={`translate(${round1(deskPipFeet.x)} ${round1(deskPipFeet.y)}) scale(${pipDeskScale})`}>
          <PipFigure small={false} ring pose={{ ...neutralPose, phase: 54 }} />
        </g>
        <circle data-pose="flying-dot" r={7} style={{ fill: 'var(--brand)', ...ink, opacity: 0 }} strokeWidth={1.6} />
        {!scale.compact && (
          <g data-pose="flying-card" style={{ opacity: 0 }}>
            <FlyingCard item={flying} />
          </g>
        )}
      </svg>
      <figcaption className="sr">{summary}</figcaption>
    </figure>
  );
}

function FlyingCard({ item }: { item: DeskItem | undefined }) {
  const lines = item ? cardLines(item.label, card.chars).slice(0, 3) : [];
  const h = 44 + 19 * Math.max(1, lines.length);
  return (
    <g transform={`translate(${-card.w / 2} ${-h / 2})`}>
      <path d={handLine([{ x: 0, y: 0 }, { x: card.w, y: 0 }, { x: card.w, y: h }, { x: 0, y: h }], { closed: true, seed: 33 })} className="desk-paper desk-ink" strokeWidth={2} />
      <text className="scene-text" x={14} y={24} fontSize={12} fontWeight={600} style={{ fill: '#6b6d73' }}>
        {item ? (item.about ? 'About you' : kindNames[item.kind]) : ''}
      </text>
      {lines.map((line, index) => (
        <text key={index} className="scene-text" x={14} y={46 + 19 * index} fontSize={14} fontWeight={500} style={{ fill: '#17181c' }}>
          {line}
        </text>
      ))}
    </g>
  );
}
