// The first run's drawing of the person's cortel, and its one-line caption, told politely to
// assistive technology. It moves on every display refresh; when the system asks for reduced
// motion it draws one still frame each time the story changes.
import { useEffect, useRef, useState } from 'react';
import { appOf } from '../../../api/catalogue';
import { framesWhileShown, useReducedMotion } from '../../../kit/motion';
import { type Picture, type Scene, type Story, frame, newScene, tell } from './scene';

interface CortelDrawingProps {
  story: Story;
  caption: string;
  /** The clock; the page's own unless a test or a benchmark steps it. */
  now?: () => number;
  random?: () => number;
}

export function CortelDrawing({ story, caption, now = () => performance.now(), random }: CortelDrawingProps) {
  const reduced = useReducedMotion();
  const scene = useRef<Scene | null>(null);
  scene.current ??= newScene(random);
  const [picture, setPicture] = useState<Picture | null>(null);
  const clock = useRef(now);
  clock.current = now;

  useEffect(() => {
    const current = scene.current;
    if (!current) return;
    const t = clock.current();
    tell(current, story, t);
    if (reduced) setPicture(frame(current, t, true));
  }, [story, reduced]);

  useEffect(() => {
    const current = scene.current;
    if (reduced || !current) return;
    return framesWhileShown(() => setPicture(frame(current, clock.current(), false)));
  }, [reduced]);

  return (
    <figure className="first-run-drawing">
      <svg viewBox="-130 -110 260 220" aria-hidden="true">
        {picture && <Drawn picture={picture} />}
      </svg>
      <figcaption aria-live="polite">{caption}</figcaption>
    </figure>
  );
}

const RING_LENGTH = 2 * Math.PI * Math.sqrt((104 ** 2 + 34 ** 2) / 2);

function Drawn({ picture }: { picture: Picture }) {
  const { ring } = picture;
  const dot = (d: Picture['frontDots'][number], key: number) => (
    <circle key={key} className={d.area === null ? 'fr-dot' : `fr-dot fr-area-${d.area % 4}`} cx={d.x} cy={d.y} r={d.r} opacity={d.opacity} />
  );
  return (
    <>
      {picture.personThreads.map((thread, k) => (
        <line key={`p${k}`} className="fr-thread" x1={thread.x} y1={thread.y} x2={thread.to.x} y2={thread.to.y} opacity={thread.opacity} />
      ))}
      {picture.toolThreads.map((thread, k) => (
        <line key={`t${k}`} className={thread.focus ? 'fr-thread fr-focus' : 'fr-thread'} x1={thread.x} y1={thread.y} x2={thread.to.x} y2={thread.to.y} opacity={thread.opacity} />
      ))}
      {ring.opacity > 0.01 && (
        <ellipse
          className="fr-ring"
          rx={104 * ring.scale}
          ry={34 * ring.scale}
          transform="rotate(-12)"
          opacity={ring.opacity}
          strokeDasharray={`${RING_LENGTH * ring.scale * ring.share} ${RING_LENGTH * ring.scale}`}
        />
      )}
      {picture.backDots.map(dot)}
      <circle className="fr-glow" r={picture.glow.r} opacity={picture.glow.opacity} />
      <circle className="fr-core" r={picture.core.r} />
      {picture.frontDots.map(dot)}
      {picture.kinds.map((kind) => (
        <circle key={`k${kind.kind}`} className={`fr-kind fr-kind-${kind.kind}`} cx={kind.x} cy={kind.y} r={kind.r} />
      ))}
      {picture.people.map((person, k) => (
        <g key={`h${k}`} className="fr-person" transform={`translate(${person.x} ${person.y}) scale(${person.scale})`} opacity={person.opacity}>
          <circle r={10} />
          <circle className="fr-head" cy={-3} r={3} />
          <path className="fr-head" d="M -5.5 6 a 5.5 5 0 0 1 11 0 z" />
        </g>
      ))}
      {picture.tools.map((tool) => (
        <g key={tool.id} className="fr-tool" data-tool={tool.id} transform={`translate(${tool.x} ${tool.y}) scale(${tool.scale})`} opacity={tool.opacity}>
          {tool.focus && <circle className="fr-focus-ring" r={16} />}
          <circle r={12} />
          <text className="fr-tool-mark" textAnchor="middle" dominantBaseline="central" fontSize={7} fill={appOf(tool.id).colour}>
            {appOf(tool.id).mark}
          </text>
        </g>
      ))}
      {picture.motes.map((mote, k) => (
        <circle key={`m${k}`} className={mote.saved ? 'fr-mote fr-saved' : 'fr-mote'} cx={mote.x} cy={mote.y} r={mote.r} opacity={mote.opacity} />
      ))}
    </>
  );
}
