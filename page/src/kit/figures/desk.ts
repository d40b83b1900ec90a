// The isometric desk shared by the larger scenes: the projection, the fixed pieces (stand, glass
// sphere, Pip's place) and the triangle of project crates in front. Pure geometry, so the layout
// can be checked without drawing it.

import type { Point } from './draw';
import type { Ring } from './geometry';

const c30 = Math.cos(Math.PI / 6);

/** A desk point (x, y, height) on a drawing whose desk origin sits at `origin`. */
export function isoPoint(origin: Point, x: number, y: number, z: number): Point {
  return { x: origin.x + (x - y) * c30, y: origin.y + (x + y) * 0.5 - z };
}

const deskOrigin: Point = { x: 400, y: 392 };

export const deskTop = 14;

export function deskPoint(x: number, y: number, z: number): Point {
  return isoPoint(deskOrigin, x, y, z);
}

/** Where a point's shadow falls on the desk top. */
export function shadowPoint(x: number, y: number, z: number): Point {
  return deskPoint(x, y + 0.55 * (z - deskTop), deskTop);
}

export const stand = { x: -30, y: 20, radius: 78, height: 30 };
export const sphereRadius = 112 * 1.2247;
const sphereHeight = deskTop + stand.height + 0.9 * sphereRadius;
export const sphereCentre: Point = deskPoint(stand.x, stand.y, sphereHeight);
export const coreRadius = 0.2 * sphereRadius;
/** The ring of kind anchors inside the sphere, about the sphere's centre. */
export const sphereRing: Ring = { cx: 0, cy: 0, rx: 0.6 * sphereRadius, ry: 0.24 * sphereRadius, tilt: -14, rMin: 4, rMax: 5.5 };
export const pipDeskScale = 1.65;
export const deskPipFeet: Point = deskPoint(150, -95, deskTop);
export const setupPipFeet: Point = { x: 730, y: 400 };

export const areas = ['product', 'growth', 'clients', 'company'] as const;
export type Area = (typeof areas)[number];

/** A project's area, or, without one, the areas taken in turn by its position. */
export function areaOf(area: string | null | undefined, position: number): Area {
  return (areas as readonly string[]).includes(area ?? '') ? (area as Area) : areas[position % areas.length]!;
}

/** The fewest rows of a triangle that hold n crates. */
export function crateRows(n: number): number {
  let rows = 0;
  while ((rows * (rows + 1)) / 2 < n) rows++;
  return rows;
}

const sizesByRows = [
  { size: 104, height: 44 },
  { size: 92, height: 40 },
  { size: 78, height: 34 },
  { size: 66, height: 28 },
  { size: 58, height: 24 },
  { size: 50, height: 20 },
];

export function crateSize(rows: number): { size: number; height: number; pitch: number } {
  const { size, height } = sizesByRows[Math.min(Math.max(rows, 1), sizesByRows.length) - 1]!;
  return { size, height, pitch: size + height + 44 };
}

/** The first n cells (i, j) of the triangle, row by row; the last row centre first. */
export function crateCells(n: number): { i: number; j: number }[] {
  const rows = crateRows(n);
  const cells: { i: number; j: number }[] = [];
  for (let row = 0; row < rows; row++) {
    const line = Array.from({ length: row + 1 }, (_, i) => ({ i, j: row - i }));
    if (row === rows - 1) line.sort((a, b) => Math.abs(a.i - a.j) - Math.abs(b.i - b.j) || a.i - b.i);
    cells.push(...line);
  }
  return cells.slice(0, n);
}

export interface CrateSpot {
  /** Desk coordinates of the crate's centre. */
  x: number;
  y: number;
  size: number;
  height: number;
  /** Characters per line of the name plate. */
  labelChars: number;
}

/** Labels are 11.5 units tall at full size and grow up to 1.35 times on a smaller drawing; plates
 * are laid out for their largest size, so a name wraps the same whatever the drawing's size. */
export const labelFont = 11.5;
export const mostLabelScale = 1.35;
export const mostCardScale = 1.8;
/** The width of one character of a label at its largest. */
export const labelCharWidth = labelFont * 0.56 * mostLabelScale;

/** The characters that fit one line of a crate's plate. */
export function labelChars(rows: number): number {
  const { size, pitch } = crateSize(rows);
  const width = rows > 1 ? 2 * c30 * (pitch - size) - 8 : 2 * c30 * size + 40;
  return Math.floor(width / labelCharWidth);
}

export interface DeskScale {
  /** How much larger cards are drawn, so that they stay readable. */
  card: number;
  /** How much larger labels are drawn. */
  label: number;
  /** Below half size the names, kind labels and cards are left out. */
  compact: boolean;
}

/** The drawing's parts by the size it is shown at (1: as large as its view box). */
export function deskScale(shown: number): DeskScale {
  const up = shown > 0 && shown < 1 ? 1 / shown : 1;
  return { card: Math.min(mostCardScale, up), label: Math.min(mostLabelScale, up), compact: shown > 0 && shown < 0.5 };
}

/** The desk places of n crates, their first crate clear of whatever is drawn lowest above them
 * (`lowest`, a drawing y), the whole moved by `shift` desk units. */
export function crateLayout(n: number, lowest: number, shift = { x: 0, y: 0 }): CrateSpot[] {
  if (n === 0) return [];
  const rows = crateRows(n);
  const { size, height, pitch } = crateSize(rows);
  // The first crate's back corner at its rim, on the diagonal x = y, lands 18 below `lowest`.
  const start = lowest + 18 - deskOrigin.y + deskTop + height + size / 2;
  const chars = labelChars(rows);
  return crateCells(n).map(({ i, j }) => ({
    x: start + i * pitch + shift.x,
    y: start + j * pitch + shift.y,
    size,
    height,
    labelChars: chars,
  }));
}

/** Where tossed items land: the middle of the crate's opening, a little above its rim. */
export function rimPoint(spot: CrateSpot): Point {
  return deskPoint(spot.x, spot.y, deskTop + spot.height + 20);
}

export const labelLineGap = labelFont * 1.15 * mostLabelScale;

function shorten(line: string, chars: number): string {
  return line.length > chars ? `${line.slice(0, Math.max(0, chars - 1)).trimEnd()}…` : line;
}

/** Words wrapped to lines of `chars` characters; a word longer than a line stands alone. */
export function wrapWords(text: string, chars: number): string[] {
  const lines: string[] = [];
  for (const word of text.trim().split(/\s+/).filter(Boolean)) {
    const last = lines.at(-1);
    if (last !== undefined && last.length + 1 + word.length <= chars) lines[lines.length - 1] = `${last} ${word}`;
    else lines.push(word);
  }
  return lines;
}

/** A crate's name on at most two lines, each cut with "…" when it is still too long. */
export function crateLabel(name: string, chars: number): string[] {
  const lines = wrapWords(name, chars);
  const two = lines.length > 2 ? [lines[0]!, lines.slice(1).join(' ')] : lines;
  return two.map((line) => shorten(line, chars));
}

/** Text wrapped to lines of at most `chars` characters, long words cut with "…". */
export function cardLines(text: string, chars: number): string[] {
  return wrapWords(text, chars).map((line) => shorten(line, chars));
}
