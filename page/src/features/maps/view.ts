// What the map page asks of a view, and the colours both views read from the page's style.
import type { Memory } from '../../api/records';
import type { MapModel, MapNode } from './model';

export interface MapColors {
  text: string;
  text2: string;
  text3: string;
  line: string;
  lineStrong: string;
  bg: string;
  surface: string;
  accent: string;
  areas: Record<string, string>;
  dark: boolean;
}

export interface ViewOptions {
  model: MapModel;
  clock: () => number;
  /** The service's today, from which ages count. */
  today: number;
  /** The session's time zone, in which the axis writes its days. */
  timeZone: string;
  /** Area slug → the name of its colour variable. */
  areaVars: Record<string, string>;
  onSelect: (node: MapNode | null) => void;
  onOpen: (node: MapNode) => void;
  /** The elements labels keep off, and the top bar whose bottom starts the free area. */
  covers: () => HTMLElement[];
  topBar: () => HTMLElement | null;
}

export interface MapViewHandle {
  setModel(model: MapModel): void;
  readColors(): void;
  flyTo(id: string): void;
  addSource(label: string, app: string): MapNode;
  addMemories(source: MapNode, memories: Memory[]): void;
  select(node: MapNode | null): void;
  setArea(slug: string | null): void;
  setKind(kind: string | null): void;
  highlight(node: MapNode | null): void;
  setCutoff(days: number): void;
  zoom(factor: number): void;
  fit(): void;
  destroy(): void;
}

/** Thrown when the view cannot get a drawing context. */
export class NoGraphics extends Error {}

const variable = (style: CSSStyleDeclaration, name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;

let painter: CanvasRenderingContext2D | null = null;

/** A CSS colour as red, green and blue in 0…255, through a 1-pixel canvas so any colour syntax works. */
export function cssRgb(color: string): [number, number, number] {
  painter ??= Object.assign(document.createElement('canvas'), { width: 1, height: 1 }).getContext('2d', { willReadFrequently: true });
  if (!painter) return [128, 128, 128];
  painter.clearRect(0, 0, 1, 1);
  painter.fillStyle = color;
  painter.fillRect(0, 0, 1, 1);
  const [r = 128, g = 128, b = 128] = painter.getImageData(0, 0, 1, 1).data;
  return [r, g, b];
}

function luminance(color: string): number {
  const [r, g, b] = cssRgb(color);
  return (0.299 * r + 0.587 * g + 0.114 * b) / 255;
}

export function readMapColors(element: Element, areaVars: Record<string, string>): MapColors {
  const style = getComputedStyle(element);
  const bg = variable(style, '--background', '#fff');
  const text3 = variable(style, '--faint', '#999');
  return {
    text: variable(style, '--foreground', '#111'),
    text2: variable(style, '--muted-foreground', '#666'),
    text3,
    line: variable(style, '--map-line', '#e0e0e0'),
    lineStrong: variable(style, '--map-line-strong', '#c2c2c2'),
    bg,
    surface: variable(style, '--card', '#fff'),
    accent: variable(style, '--primary', '#4f46e5'),
    areas: Object.fromEntries(Object.entries(areaVars).map(([slug, name]) => [slug, variable(style, name, text3)])),
    dark: luminance(bg) < 0.3,
  };
}

/** Calls `then` whenever the page's theme changes (its class or colour scheme attributes). */
export function onThemeChange(then: () => void): () => void {
  const observer = new MutationObserver(then);
  observer.observe(document.documentElement, { attributes: true, attributeFilter: ['class', 'data-theme', 'style'] });
  return () => observer.disconnect();
}

export function elementRect(element: Element, host: Element) {
  const r = element.getBoundingClientRect();
  const h = host.getBoundingClientRect();
  return { x: r.left - h.left, y: r.top - h.top, w: r.width, h: r.height };
}
