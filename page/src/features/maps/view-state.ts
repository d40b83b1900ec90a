// What both map views share beyond drawing: carrying marks into a new model, the filters a fly-to
// must clear, the node look, the hit test and the filter the map reports to the pane list.
import type { Rect } from './labels';
import type { Memory } from '../../api/records';
import { byCount, countPhrase } from '../../kit/format';
import { joinMemory, link, type MapModel, type MapNode, memoryNode, node, ringLayout } from './model';

export interface Filters {
  area: string | null;
  kind: string | null;
  cutoff: number;
}

/**
 * Moves what happened while the page was open into a freshly built model: notes, groups and fresh
 * marks of nodes that remain, fresh memories whose parent still exists, and apps that arrived.
 */
export function carryOver(previous: MapModel, next: MapModel) {
  for (const old of previous.nodes) {
    const kept = next.byId.get(old.id);
    if (kept) {
      kept.note = old.note;
      kept.group = old.group;
      kept.fresh = old.fresh;
      if (kept.kind === 'memory' && old.fresh && old.p3) kept.p3 = old.p3;
      continue;
    }
    if (old.kind === 'app') {
      const app: MapNode = { ...old, adj: [] };
      next.nodes.push(app);
      next.byId.set(app.id, app);
    }
  }
  for (const old of previous.nodes) {
    if (old.kind !== 'memory' || !old.fresh || next.byId.has(old.id)) continue;
    const parent = (old.project && next.byId.get(`p:${old.project}`)) || next.byId.get(`a:${old.area}`);
    if (!parent) continue;
    const item: MapNode = { ...old, adj: [] };
    next.nodes.push(item);
    next.byId.set(item.id, item);
    joinMemory(next, item);
    for (const source of old.adj) {
      const app = source.kind === 'app' ? next.byId.get(source.id) : undefined;
      if (app && !item.adj.includes(app)) link(next, app, item, 'src');
    }
  }
}

/** The filters after flying to a node: a cutoff above its age and another area's filter go. */
export function filtersForFlight(target: MapNode, filters: Filters): Filters {
  return {
    ...filters,
    cutoff: filters.cutoff > target.ago ? 0 : filters.cutoff,
    area: filters.area && target.area && filters.area !== target.area ? null : filters.area,
  };
}

/** Whether a node is faded by the filters and the highlight. */
export function dimmed(n: MapNode, filters: Filters, highlighted: MapNode | null): boolean {
  if (filters.area && n.area !== filters.area) return true;
  if (filters.kind && n.kind === 'memory' && n.mkind !== filters.kind) return true;
  return !!highlighted && n !== highlighted && !highlighted.adj.includes(n);
}

export interface Marker {
  node: MapNode;
  x: number;
  y: number;
  r: number;
  depth: number;
}

/**
 * The thing under a point: the nearest marker whose circle (at least 12 px) holds it, a point
 * inside a dot beating a near miss and the clearly nearer to the eye winning between equals; then
 * project labels; then the smallest project patch that holds it.
 */
export function hitTest(
  px: number,
  py: number,
  markers: Marker[],
  areaFilter: string | null,
  labels: { node: MapNode; r: Rect }[] = [],
  patches: { node: MapNode; x: number; y: number; r: number }[] = [],
): MapNode | null {
  let best: { m: Marker; d: number; hit: boolean } | null = null;
  for (const m of markers) {
    if (m.depth < -0.2 || (areaFilter && m.node.area !== areaFilter)) continue;
    const d = Math.hypot(px - m.x, py - m.y);
    if (d > Math.max(m.r, 12)) continue;
    const hit = d <= m.r;
    if (!best) {
      best = { m, d, hit };
      continue;
    }
    if (hit !== best.hit) {
      if (hit) best = { m, d, hit };
      continue;
    }
    if (Math.abs(m.depth - best.m.depth) > 0.05) {
      if (m.depth > best.m.depth) best = { m, d, hit };
    } else if (d < best.d) best = { m, d, hit };
  }
  if (best) return best.m.node;
  const label = labels.find((l) => px >= l.r.x && px <= l.r.x + l.r.w && py >= l.r.y && py <= l.r.y + l.r.h);
  if (label) return label.node;
  let patch: (typeof patches)[number] | null = null;
  for (const p of patches) if (Math.hypot(px - p.x, py - p.y) <= p.r && (!patch || p.r < patch.r)) patch = p;
  return patch?.node ?? null;
}

/** The filter the map hands to the pane list. */
export function paneFilter(
  model: MapModel,
  selected: MapNode | null,
  areaFilter: string | null,
): { project: string | null; area: string | null; label: string } | null {
  const projectId = selected && (selected.kind === 'project' || selected.kind === 'memory') ? selected.project : null;
  const project = projectId ? model.byId.get(`p:${projectId}`) : undefined;
  if (project) return { project: project.project, area: project.area, label: project.label };
  const area = selected?.kind === 'area' ? selected : areaFilter ? model.byId.get(`a:${areaFilter}`) : undefined;
  if (area) return { project: null, area: area.area, label: area.label };
  return null;
}

/** Projects in keyboard order: area order, then most memories, then label. */
export function projectOrder(model: MapModel): MapNode[] {
  const count = (p: MapNode) => p.adj.filter((n) => n.kind === 'memory').length;
  return model.nodes
    .filter((n) => n.kind === 'project')
    .sort(
      (a, b) =>
        model.areas.indexOf(a.area ?? '') - model.areas.indexOf(b.area ?? '') ||
        count(b) - count(a) ||
        a.label.localeCompare(b.label),
    );
}

/** The next highlighted project for a step forward or back, wrapping. */
export function stepProject(order: MapNode[], current: MapNode | null, forward: boolean): MapNode | null {
  if (!order.length) return null;
  const i = current ? order.indexOf(current) : -1;
  if (i < 0) return (forward ? order[0] : order[order.length - 1]) ?? null;
  return order[(i + (forward ? 1 : -1) + order.length) % order.length] ?? null;
}

/**
 * An arrival's app node: an app already on the map is reused, except "file" and "web", which
 * always get a node of their own. Either way it is marked fresh.
 */
export function arriveSource(model: MapModel, label: string, app: string, serial: number, now: number): MapNode {
  const reuse = app !== 'file' && app !== 'web' ? model.byId.get(`x:${app}`) : undefined;
  const source = reuse ?? node(`x:new${serial}`, 'app', label, { app });
  if (!reuse) {
    model.nodes.push(source);
    model.byId.set(source.id, source);
    ringLayout(model);
  }
  source.fresh = now;
  return source;
}

/** The note an arrival's app node carries. */
export function arrivalNote(found: number, connected: boolean): string {
  if (connected) return 'Connected just now. New things show in What changed; guesses wait in To check.';
  return `Found ${countPhrase(found, 'thing')}. ${byCount(found, 'It waits', 'They wait')} in To check.`;
}

/** Adds an arrival's memories not on the map yet, joined to their parent and their source. */
export function arriveMemories(model: MapModel, source: MapNode, memories: Memory[], now: number): MapNode[] {
  const added: MapNode[] = [];
  for (const memory of memories) {
    if (model.byId.has(memory.id)) continue;
    const item = memoryNode(memory, now);
    item.fresh = now;
    model.nodes.push(item);
    model.byId.set(item.id, item);
    const parent = (item.project && model.byId.get(`p:${item.project}`)) || model.byId.get(`a:${item.area}`);
    if (parent) link(model, parent, item, 'part');
    link(model, source, item, 'src');
    added.push(item);
  }
  return added;
}
