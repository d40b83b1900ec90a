import { ringDots, type Ring } from './figures/geometry';

export const productName = 'Quillon';

export interface MarkLayout {
  core: { x: number; y: number; r: number };
  ring: Ring;
}

/** The mark in its 64-unit view; the small layout, with bigger dots, keeps it legible at 24 px and less. */
export const markLayouts: Record<'large' | 'small', MarkLayout> = {
  large: { core: { x: 33, y: 29.5, r: 9.5 }, ring: { cx: 33, cy: 29.5, rx: 26.5, ry: 18, tilt: -30, rMin: 5, rMax: 6 } },
  small: { core: { x: 33, y: 30, r: 10 }, ring: { cx: 33, cy: 30, rx: 26, ry: 20.5, tilt: -30, rMin: 6.2, rMax: 6.8 } },
};

export function markLayout(size?: number, small?: boolean): MarkLayout {
  return small || (size !== undefined && size <= 24) ? markLayouts.small : markLayouts.large;
}

export type MarkVariant = 'full' | 'mono' | 'template';

const coreColours: Record<MarkVariant, string> = { full: '#e8642c', mono: 'currentColor', template: '#000000' };
const dotColours: Record<MarkVariant, string> = { full: 'currentColor', mono: 'currentColor', template: '#000000' };

interface Circle {
  cx: number;
  cy: number;
  r: number;
  fill: string;
}

/** The core and the five dots at rest, in kind order. */
function markCircles(layout: MarkLayout, variant: MarkVariant): Circle[] {
  const { core, ring } = layout;
  return [
    { cx: core.x, cy: core.y, r: core.r, fill: coreColours[variant] },
    ...ringDots(ring, 54).map((dot) => ({ cx: dot.x, cy: dot.y, r: dot.r, fill: dotColours[variant] })),
  ];
}

/** A figure with a label is an image for assistive technology; without one it is decoration. */
export function figureLabel(label?: string) {
  return label ? { role: 'img', 'aria-label': label } : { 'aria-hidden': true as const };
}

interface MarkProps {
  size?: number;
  variant?: MarkVariant;
  small?: boolean;
  className?: string;
  /** Said to assistive technology; without it the mark is decoration. */
  label?: string;
}

/** The product's mark: a core and the five kind dots on a tilted ring. */
export function Mark({ size, variant = 'full', small, className, label }: MarkProps) {
  const circles = markCircles(markLayout(size, small), variant);
  return (
    <svg
      className={className ?? 'mark'}
      viewBox="0 0 64 64"
      width={size}
      height={size}
      {...figureLabel(label)}
    >
      {circles.map((circle, index) => (
        <circle key={index} {...circle} />
      ))}
    </svg>
  );
}

/** The mark as SVG text, for places that take a picture rather than an element (the tray, icons). */
export function markSvg({ size, variant = 'full', small }: { size?: number; variant?: MarkVariant; small?: boolean } = {}): string {
  const circles = markCircles(markLayout(size, small), variant)
    .map((c) => `<circle cx="${c.cx}" cy="${c.cy}" r="${c.r}" fill="${c.fill}"/>`)
    .join('');
  const dimensions = size === undefined ? '' : ` width="${size}" height="${size}"`;
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"${dimensions}>${circles}</svg>`;
}

/** The mark beside the product's name. */
export function Logo({ size = 32, className }: { size?: number; className?: string }) {
  const fontSize = Math.round(0.66 * size);
  return (
    <span className={className ?? 'brand'} style={{ gap: Math.round(0.3 * size) }}>
      <Mark size={size} />
      <span
        className="brand-word"
        style={{
          fontSize,
          letterSpacing: fontSize >= 40 ? '-0.02em' : '-0.01em',
          transform: `translateY(${-0.04 * size}px)`,
        }}
      >
        {productName}
      </span>
    </span>
  );
}
