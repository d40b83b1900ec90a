// The map model: one node per area, project, memory and source app of the cortel, with places on
// the sphere and on the ring. Every random-looking placement comes from a hash of the node's id, so
// the map looks the same on every load.
import type { Area, Memory, Project } from '../../api/records';
import { fnv1a } from '../../kit/hash';
import type { Kind } from '../../kit/kinds';

export const RADIUS = 230;
export const RING_RADIUS = 372.6;
export const GOLDEN = 2.39996;
/** Age given to things with no date: the far end of the replay. */
export const OLDEST = 60;

export type Vec3 = [number, number, number];
export type NodeKind = 'area' | 'project' | 'memory' | 'app' | 'add';
export type EdgeType = 'part' | 'src';

export interface MapNode {
  id: string;
  kind: NodeKind;
  label: string;
  area: string | null;
  project: string | null;
  ago: number;
  mkind: Kind | null;
  app: string | null;
  p3: Vec3 | null;
  x: number;
  y: number;
  adj: MapNode[];
  memory: Memory | null;
  note: string | null;
  group: string | null;
  fresh: number;
  spread: number;
}

export interface MapEdge {
  a: MapNode;
  b: MapNode;
  type: EdgeType;
}

export interface MapModel {
  nodes: MapNode[];
  edges: MapEdge[];
  byId: Map<string, MapNode>;
  areas: string[];
  /** The dot step of the sphere layout, which also sets the dot scale. */
  step: number;
}

/** A number in [0, 1) fixed for a text. */
export function jitter(text: string): number {
  return (fnv1a(text) % 10000) / 10000;
}

/** Whole days between a date-time and now; things with no date count as the oldest. */
export function daysAgo(at: string | null | undefined, now: number): number {
  const t = at ? Date.parse(at) : NaN;
  if (Number.isNaN(t)) return OLDEST;
  return Math.max(0, Math.floor((now - t) / 86_400_000));
}

export function node(id: string, kind: NodeKind, label: string, rest: Partial<MapNode> = {}): MapNode {
  return {
    id,
    kind,
    label,
    area: null,
    project: null,
    ago: OLDEST,
    mkind: null,
    app: null,
    p3: null,
    x: 0,
    y: 0,
    adj: [],
    memory: null,
    note: null,
    group: null,
    fresh: 0,
    spread: 0,
    ...rest,
  };
}

export function link(model: Pick<MapModel, 'edges'>, a: MapNode, b: MapNode, type: EdgeType) {
  model.edges.push({ a, b, type });
  a.adj.push(b);
  b.adj.push(a);
}

export interface ModelInput {
  areas: Pick<Area, 'slug' | 'name'>[];
  projects: Pick<Project, 'id' | 'name' | 'area'>[];
  memories: Memory[];
  /** The ids of the memory nodes of the map data. */
  shown: Iterable<string>;
  now: number;
  appName: (app: string) => string;
}

export function memoryNode(memory: Memory, now: number): MapNode {
  return node(memory.id, 'memory', memory.text, {
    area: memory.area.slug,
    project: memory.project?.id ?? null,
    ago: daysAgo(memory.recordedAt, now),
    mkind: memory.kind,
    app: memory.source.app,
    memory,
  });
}

/** Joins a memory node to its project (else its area) and to its app node. */
export function joinMemory(model: MapModel, item: MapNode) {
  const parent = (item.project && model.byId.get(`p:${item.project}`)) || model.byId.get(`a:${item.area}`);
  if (parent) link(model, parent, item, 'part');
  const app = item.app && item.app !== 'app' ? model.byId.get(`x:${item.app}`) : undefined;
  if (app) link(model, app, item, 'src');
}

export function buildModel(input: ModelInput): MapModel {
  const model: MapModel = { nodes: [], edges: [], byId: new Map(), areas: input.areas.map((a) => a.slug), step: 0.07 };
  const add = (n: MapNode) => {
    model.nodes.push(n);
    model.byId.set(n.id, n);
    return n;
  };
  for (const area of input.areas) add(node(`a:${area.slug}`, 'area', area.name, { area: area.slug }));

  const wanted = new Set(input.shown);
  const shown = input.memories.filter((memory) => wanted.has(memory.id));
  const items = shown.map((memory) => memoryNode(memory, input.now));

  for (const project of input.projects) {
    const own = items.filter((item) => item.project === project.id);
    const ago = own.length ? Math.max(...own.map((item) => item.ago)) : OLDEST;
    const p = add(node(`p:${project.id}`, 'project', project.name, { area: project.area.slug, project: project.id, ago }));
    const area = model.byId.get(`a:${project.area.slug}`);
    if (area) link(model, area, p, 'part');
  }

  const apps: string[] = [];
  for (const item of items) if (item.app && item.app !== 'app' && !apps.includes(item.app)) apps.push(item.app);
  for (const app of apps) add(node(`x:${app}`, 'app', input.appName(app), { app }));
  add(node('add', 'add', 'Add'));

  for (const item of items) {
    add(item);
    joinMemory(model, item);
  }
  sphereLayout(model);
  ringLayout(model);
  return model;
}

// Vector helpers.
const len = (v: Vec3) => Math.hypot(v[0], v[1], v[2]);
export const scale = (v: Vec3, k: number): Vec3 => [v[0] * k, v[1] * k, v[2] * k];
export const normalise = (v: Vec3): Vec3 => scale(v, 1 / (len(v) || 1));
const cross = (a: Vec3, b: Vec3): Vec3 => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
export const dot = (a: Vec3, b: Vec3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

/** Moves a unit direction along the sphere by a tangent offset (u, w) in radians. */
export function offset(direction: Vec3, u: number, w: number): Vec3 {
  const size = Math.hypot(u, w);
  if (size === 0) return direction;
  const axis: Vec3 = Math.abs(direction[1]) > 0.9 ? [1, 0, 0] : [0, 1, 0];
  const first = normalise(cross(axis, direction));
  const second = cross(direction, first);
  const k = Math.tan(Math.min(size, 1.2)) / size;
  return normalise([
    direction[0] + (u * first[0] + w * second[0]) * k,
    direction[1] + (u * first[1] + w * second[1]) * k,
    direction[2] + (u * first[2] + w * second[2]) * k,
  ]);
}

/** The direction of area i of k. */
export function areaDirection(i: number, k: number): Vec3 {
  const y = k === 1 ? 0 : (1 - (2 * (i + 0.5)) / k) * 0.7;
  const angle = i * GOLDEN + 0.6;
  const r = Math.sqrt(1 - y * y);
  return [Math.sin(angle) * r, y, Math.cos(angle) * r];
}

/** The step between dots for n memories; the dot scale follows from it. */
export function dotStep(n: number): number {
  return Math.min(0.07, Math.sqrt(1.4 / Math.max(n, 1)));
}

export function dotScale(step: number): number {
  return Math.max(0.4, step / 0.07);
}

const patchRadius = (k: number, step: number) => step * (Math.max(Math.sqrt(k), 0.6) + 0.6);

function spiral(list: MapNode[], centre: Vec3, step: number) {
  list.forEach((item, r) => {
    const dist = step * Math.sqrt(r + 0.5);
    const angle = r * GOLDEN;
    const dir = offset(centre, Math.cos(angle) * dist, Math.sin(angle) * dist);
    item.p3 = scale(dir, RADIUS * (0.9 + jitter(item.id) * 0.06));
  });
}

export function sphereLayout(model: MapModel) {
  const memories = model.nodes.filter((n) => n.kind === 'memory');
  const step = dotStep(memories.length);
  model.step = step;
  const gap = 1.4 * step;
  const k = model.areas.length;
  const dirs = model.areas.map((_, i) => areaDirection(i, k));
  let smallest = Math.PI;
  for (let i = 0; i < k; i++)
    for (let j = i + 1; j < k; j++) smallest = Math.min(smallest, Math.acos(Math.max(-1, Math.min(1, dot(dirs[i]!, dirs[j]!)))));
  const cap = 0.46 * smallest;

  model.areas.forEach((slug, i) => {
    const dir = dirs[i]!;
    const area = model.byId.get(`a:${slug}`);
    if (area) area.p3 = scale(dir, RADIUS * 1.04);
    const loose = memories.filter((m) => m.area === slug && !(m.project && model.byId.has(`p:${m.project}`)));
    const projects = model.nodes
      .filter((n) => n.kind === 'project' && n.area === slug)
      .map((p) => ({ p, own: memories.filter((m) => m.project === p.project) }))
      .sort((a, b) => b.own.length - a.own.length || a.p.label.localeCompare(b.p.label));
    const looseR = loose.length ? patchRadius(loose.length, step) : 0;
    const radii = projects.map((x) => patchRadius(x.own.length, step));
    const widths = radii.map((r) => 2 * r + gap);
    const total = widths.reduce((s, w) => s + w, 0);
    const largest = radii.length ? Math.max(...radii) : 0;
    let v = 0;
    if (!(projects.length === 1 && loose.length === 0) && projects.length) {
      v = loose.length ? looseR + gap + largest : 0;
      if (projects.length > 1)
        for (let j = 0; j < projects.length; j++) {
          const n = (j + 1) % projects.length;
          const angle = Math.min((Math.PI * (widths[j]! + widths[n]!)) / total, Math.PI);
          v = Math.max(v, (radii[j]! + radii[n]! + gap) / (2 * Math.sin(angle / 2)));
        }
    }
    const b = Math.min(1, cap / Math.max(looseR, v + largest, 1e-9));
    spiral(loose, dir, step * b);
    let start = -Math.PI / 2;
    projects.forEach(({ p, own }, j) => {
      const arc = (Math.PI * 2 * widths[j]!) / total;
      const mid = start + arc / 2;
      start += arc;
      const centre = v === 0 ? dir : offset(dir, Math.cos(mid) * v * b, Math.sin(mid) * v * b);
      p.p3 = scale(centre, 218.5);
      p.spread = own.length ? step * b * (Math.sqrt(own.length) + 0.6) : step * b;
      spiral(own, centre, step * b);
    });
  });
}

/** App nodes and then "add", evenly on the outer ring. */
export function ringLayout(model: MapModel) {
  const ring = [...model.nodes.filter((n) => n.kind === 'app'), ...model.nodes.filter((n) => n.kind === 'add')];
  ring.forEach((n, i) => {
    const angle = -Math.PI / 2 + ((i + 0.5) * 2 * Math.PI) / ring.length;
    n.x = Math.cos(angle) * RING_RADIUS;
    n.y = Math.sin(angle) * RING_RADIUS;
  });
}

export type FlatView = 'areas' | 'timeline';
export interface FlatPlace {
  x: number;
  y: number;
}

const ANCHORS: FlatPlace[] = [
  { x: -250, y: -190 },
  { x: 250, y: -190 },
  { x: -250, y: 190 },
  { x: 250, y: 190 },
  { x: 0, y: -380 },
  { x: 0, y: 380 },
];

/** Flat places of areas, projects and memories; app and add nodes have none. */
export function flatLayout(model: MapModel, view: FlatView): Map<string, FlatPlace> {
  return view === 'areas' ? byAreaLayout(model) : overTimeLayout(model);
}

export function byAreaLayout(model: MapModel): Map<string, FlatPlace> {
  const places = new Map<string, FlatPlace>();
  model.areas.forEach((slug, i) => {
    const anchor = ANCHORS[i % ANCHORS.length]!;
    places.set(`a:${slug}`, anchor);
    const projects = model.nodes.filter((n) => n.kind === 'project' && n.area === slug);
    projects.forEach((p, j) => {
      const angle = -Math.PI / 2 + ((j + 0.5) * 2 * Math.PI) / projects.length + (projects.length === 1 ? Math.PI / 4 : 0);
      const at = { x: anchor.x + Math.cos(angle) * 78, y: anchor.y + Math.sin(angle) * 78 };
      places.set(p.id, at);
      model.nodes
        .filter((m) => m.kind === 'memory' && m.project === p.project)
        .forEach((m, k) => {
          const r = 16 + 5.2 * Math.sqrt(k + 1);
          places.set(m.id, { x: at.x + Math.cos(k * GOLDEN) * r, y: at.y + Math.sin(k * GOLDEN) * r });
        });
    });
    const loose = model.nodes.filter((m) => m.kind === 'memory' && m.area === slug && !(m.project && model.byId.has(`p:${m.project}`)));
    loose.forEach((m, j) => {
      const angle = -Math.PI / 2 + ((j + 0.5) * 2 * Math.PI) / loose.length + 0.3;
      const r = 128 + jitter(m.id) * 22;
      places.set(m.id, { x: anchor.x + Math.cos(angle) * r, y: anchor.y + Math.sin(angle) * r * 0.82 });
    });
  });
  return places;
}

/** The horizontal place of an age in "Over time". */
export const agePlace = (ago: number) => -500 + ((OLDEST - ago) / OLDEST) * 1000;

export function overTimeLayout(model: MapModel): Map<string, FlatPlace> {
  const places = new Map<string, FlatPlace>();
  const rows = new Map(model.areas.map((slug, i) => [slug, -180 + i * 120]));
  for (const n of model.nodes) {
    const row = n.area !== null ? rows.get(n.area) : undefined;
    if (row === undefined) continue;
    if (n.kind === 'area') places.set(n.id, { x: -590, y: row });
    if (n.kind === 'project') places.set(n.id, { x: agePlace(n.ago), y: row - 34 - (jitter(n.id) > 0.5 ? 16 : 0) });
    if (n.kind === 'memory')
      places.set(n.id, { x: agePlace(n.ago) + (jitter(`${n.id}x`) - 0.5) * 12, y: row + (jitter(n.id) - 0.5) * 70 });
  }
  return places;
}

/** The memories a replay shows at a slider value: those at least (60 − value) days old. */
export function replayCutoff(slider: number): number {
  return OLDEST - Math.max(0, Math.min(OLDEST, slider));
}

export function shownAtCutoff(model: MapModel, cutoff: number): MapNode[] {
  return model.nodes.filter((n) => n.kind === 'memory' && n.ago >= cutoff);
}
