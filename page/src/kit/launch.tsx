import { useEffect, useRef } from 'react';
import { markLayouts, productName } from './mark';
import { useReducedMotion, startFrames } from './motion';
import { ringDots } from './figures/geometry';

// The launch animation: particles gather into the five dots of the mark, once per browser
// session of a window. A fixed seed makes every launch look the same.

export const launchMs = 1500;
export const launchSeenKey = 'qv.launch.seen';
const scale = 3.2;

/** The mulberry32 generator: small, fast and the same on every engine. */
export function mulberry32(seed: number): () => number {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

interface Particle {
  startX: number;
  startY: number;
  offsetX: number;
  offsetY: number;
  r: number;
}

/** Twelve particles per dot, dot by dot, each drawn from the generator in a fixed order. */
export function launchParticles(): Particle[][] {
  const random = mulberry32(7);
  return [0, 1, 2, 3, 4].map(() =>
    Array.from({ length: 12 }, () => {
      const angle = random() * 2 * Math.PI;
      const distance = 140 + random() * 90;
      const offsetAngle = random() * 2 * Math.PI;
      const lengthX = random() * 14;
      const lengthY = random() * 14;
      const r = 1.4 + random() * 1.6;
      return {
        startX: distance * Math.cos(angle),
        startY: distance * Math.sin(angle),
        offsetX: lengthX * Math.cos(offsetAngle),
        offsetY: lengthY * Math.sin(offsetAngle),
        r,
      };
    }),
  );
}

const easeOut = (x: number) => 1 - (1 - x) ** 3;
const clamp01 = (x: number) => Math.min(1, Math.max(0, x));

export interface LaunchFrame {
  coreR: number;
  dots: { x: number; y: number; r: number }[];
  particles: { x: number; y: number; r: number; opacity: number }[][];
  wordOpacity: number;
}

const { core, ring } = markLayouts.large;
/** The dots at rest, scaled around the core, with the core at the origin. */
const targets = ringDots(ring, 54).map((dot) => ({
  x: (dot.x - core.x) * scale,
  y: (dot.y - core.y) * scale,
  r: dot.r * scale,
}));

/** Where everything is `t` milliseconds into the animation. */
export function launchFrame(t: number, particles: Particle[][]): LaunchFrame {
  const progress = targets.map((_, k) => easeOut(clamp01((t - 300 - 150 * k) / 520)));
  return {
    coreR: core.r * scale * easeOut(Math.min(1, t / 420)),
    dots: targets.map((dot, k) => ({ x: dot.x, y: dot.y, r: dot.r * (progress[k] ?? 1) })),
    particles: particles.map((group, k) => {
      const p = progress[k] ?? 1;
      const dot = targets[k]!;
      return group.map((particle) => {
        const toX = dot.x + particle.offsetX * (1 - p);
        const toY = dot.y + particle.offsetY * (1 - p);
        return {
          x: particle.startX + (toX - particle.startX) * p,
          y: particle.startY + (toY - particle.startY) * p,
          r: particle.r,
          opacity: 0.7 * (1 - p ** 3),
        };
      });
    }),
    wordOpacity: clamp01((t - 1150) / 350),
  };
}

function alreadyShown(): boolean {
  try {
    return window.sessionStorage.getItem(launchSeenKey) !== null;
  } catch {
    return false;
  }
}

function markShown(): void {
  try {
    window.sessionStorage.setItem(launchSeenKey, '1');
  } catch {
    // Without session storage the animation may show again after a reload; nothing else breaks.
  }
}

interface LaunchProps {
  name?: string;
  size?: number;
  force?: boolean;
  onDone?: () => void;
}

export function LaunchAnimation({ name = productName, size = 220, force = false, onDone }: LaunchProps) {
  const reduced = useReducedMotion();
  // Decided once: the animation either plays from its start or not at all.
  const skip = useRef<boolean | null>(null);
  skip.current ??= !force && alreadyShown();
  const svg = useRef<SVGSVGElement>(null);
  const word = useRef<HTMLDivElement>(null);
  const done = useRef(onDone);
  done.current = onDone;

  useEffect(() => {
    if (skip.current) {
      done.current?.();
      return;
    }
    markShown();
    const particles = launchParticles();
    const draw = (t: number) => {
      const frame = launchFrame(t, particles);
      const root = svg.current;
      if (!root) return;
      root.querySelector('[data-part="core"]')?.setAttribute('r', frame.coreR.toFixed(2));
      root.querySelectorAll('[data-part="dot"]').forEach((element, k) => {
        element.setAttribute('r', (frame.dots[k]?.r ?? 0).toFixed(2));
      });
      root.querySelectorAll('[data-part="particle"]').forEach((element, index) => {
        const particle = frame.particles[Math.floor(index / 12)]?.[index % 12];
        if (!particle) return;
        element.setAttribute('cx', particle.x.toFixed(2));
        element.setAttribute('cy', particle.y.toFixed(2));
        element.setAttribute('opacity', particle.opacity.toFixed(3));
      });
      if (word.current) word.current.style.opacity = String(frame.wordOpacity);
    };
    if (reduced) {
      draw(launchMs);
      const timer = setTimeout(() => done.current?.(), launchMs);
      return () => clearTimeout(timer);
    }
    return startFrames((elapsed) => {
      draw(Math.min(elapsed, launchMs));
      if (elapsed < launchMs) return true;
      done.current?.();
      return false;
    });
    // The animation runs once from mount; a later change of motion preference does not restart it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  if (skip.current) return null;
  const start = launchFrame(0, launchParticles());
  return (
    <div className="launch" aria-hidden="true">
      <svg ref={svg} width={size} height={size} viewBox="-120 -120 240 240">
        {start.particles.flat().map((particle, index) => (
          <circle key={index} data-part="particle" cx={particle.x} cy={particle.y} r={particle.r} opacity={particle.opacity} fill="currentColor" />
        ))}
        <circle data-part="core" cx={0} cy={0} r={0} style={{ fill: "var(--brand)" }} />
        {start.dots.map((dot, k) => (
          <circle key={k} data-part="dot" cx={dot.x} cy={dot.y} r={0} fill="currentColor" />
        ))}
      </svg>
      <div ref={word} className="launch-word" style={{ fontSize: 0.13 * size, opacity: 0 }}>
        {name}
      </div>
    </div>
  );
}
