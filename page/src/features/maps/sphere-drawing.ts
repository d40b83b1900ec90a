// What the sphere draws on its 2D overlay over the point cloud: the ring, each project's patch,
// the links of the node in focus, the area, app and add markers, and the selection ring. Where
// the markers and patches stand on the screen is also what the pointer hits.
import { appOf } from '../../api/catalogue';
import { drawAppMark, showsMark } from './app-marks';
import { type CameraState, type Projected, project } from './camera';
import { dotScale, type MapModel, type MapNode, normalise, offset, RADIUS, RING_RADIUS, scale } from './model';
import type { MapColors } from './view';
import type { Marker } from './view-state';

/** What one frame of the overlay shows. */
export interface SphereLook {
  model: MapModel;
  colors: MapColors;
  camera: CameraState;
  now: number;
  selected: MapNode | null;
  hovered: MapNode | null;
  highlighted: MapNode | null;
  /** How visible a node is under the filters, the hover, the highlight and its fade-in. */
  alpha: (n: MapNode) => number;
}

/** The node the sphere dims the rest around: the one under the pointer, else the highlighted one. */
export const focusOf = (look: Pick<SphereLook, 'hovered' | 'highlighted'>) => look.hovered ?? look.highlighted;

/** How much a point on the sphere fades as it turns away: a little towards the back, most past the edge. */
const edgeFade = (depth: number) => (0.2 + 0.8 * ((depth + 1) / 2)) * (0.35 + 0.65 * Math.max(0, Math.min(1, (depth + 0.3) / 0.2)));

/** Where every memory, area, app and add node stands on the screen. */
export function sphereMarkers(model: MapModel, c: CameraState): Marker[] {
  const list: Marker[] = [];
  const shrink = c.zoom > 1 ? c.zoom ** -0.6 : 1;
  for (const n of model.nodes) {
    if (n.kind === 'memory' && n.p3) {
      const p = project(n.p3, c);
      list.push({ node: n, x: p.x, y: p.y, r: (n.mkind === 'decision' ? 4.6 : 3.8) * dotScale(model.step) * c.zoom * shrink, depth: p.depth });
    } else if (n.kind === 'area' && n.p3) {
      const p = project(n.p3, c);
      list.push({ node: n, x: p.x, y: p.y, r: 7 * c.zoom * shrink, depth: p.depth });
    } else if (n.kind === 'app' || n.kind === 'add') {
      list.push({ node: n, x: (n.x - c.panX) * c.zoom + c.width / 2, y: (n.y - c.panY) * c.zoom + c.height / 2, r: 16 * c.zoom * shrink, depth: 1 });
    }
  }
  return list;
}

/** The projects on the side of the sphere that faces the eye, with where their centres stand. */
export function projectsInFront(model: MapModel, c: CameraState): { n: MapNode; p: Projected }[] {
  return model.nodes
    .filter((n) => n.kind === 'project' && n.p3)
    .map((n) => ({ n, p: project(n.p3!, c) }))
    .filter((x) => x.p.depth > -0.2);
}

/** Each project's patch: a ring of 32 points around it, projected each frame. */
function drawPatches(ctx: CanvasRenderingContext2D, look: SphereLook) {
  const { model, colors, camera: c, highlighted } = look;
  for (const n of model.nodes) {
    if (n.kind !== 'project' || !n.p3) continue;
    const centre = normalise(n.p3);
    const front = project(n.p3, c);
    const alpha = look.alpha(n) * edgeFade(front.depth);
    if (alpha < 0.02) continue;
    const radius = n.spread * 1.15 + 0.02;
    ctx.beginPath();
    for (let i = 0; i < 32; i++) {
      const a = (i / 32) * 2 * Math.PI;
      const p = project(scale(offset(centre, Math.cos(a) * radius, Math.sin(a) * radius), RADIUS * 0.93), c);
      if (i === 0) ctx.moveTo(p.x, p.y);
      else ctx.lineTo(p.x, p.y);
    }
    ctx.closePath();
    const lit = n === highlighted;
    const color = colors.areas[n.area ?? ''] ?? colors.text3;
    ctx.globalAlpha = alpha * (lit || colors.dark ? 0.18 : 0.07);
    ctx.fillStyle = color;
    ctx.fill();
    ctx.globalAlpha = alpha * (lit ? 1 : colors.dark ? 0.7 : 0.5);
    ctx.strokeStyle = lit ? colors.accent : color;
    ctx.lineWidth = lit ? 2 : 1;
    ctx.setLineDash(n.adj.some((x) => x.kind === 'memory') ? [] : [4, 4]);
    ctx.stroke();
    ctx.setLineDash([]);
  }
  ctx.globalAlpha = 1;
}

/** The links from the node in focus (or the selected one) to its neighbours. */
function drawLinks(ctx: CanvasRenderingContext2D, look: SphereLook) {
  const { colors, camera: c } = look;
  const f = focusOf(look) ?? look.selected;
  if (!f) return;
  const from = f.p3 ? project(f.p3, c) : null;
  for (const other of f.adj) {
    const to = other.p3 ? project(other.p3, c) : null;
    const a = Math.max(Math.min(look.alpha(f), look.alpha(other)), 0.55);
    if (!from || !to) continue;
    ctx.globalAlpha = a;
    ctx.strokeStyle = colors.areas[other.area ?? f.area ?? ''] ?? colors.lineStrong;
    ctx.lineWidth = 1.4;
    ctx.beginPath();
    ctx.moveTo(from.x, from.y);
    ctx.lineTo(to.x, to.y);
    ctx.stroke();
  }
  ctx.globalAlpha = 1;
}

/** The area, app and add markers of `kinds`; the memories' dots are the point cloud's. */
function drawMarkers(ctx: CanvasRenderingContext2D, look: SphereLook, list: Marker[], kinds: readonly string[]) {
  const { colors, now, hovered, selected } = look;
  for (const m of list) {
    if (!kinds.includes(m.node.kind)) continue;
    const fade = m.node.kind === 'area' ? edgeFade(m.depth) : 1;
    ctx.globalAlpha = look.alpha(m.node) * fade;
    ctx.beginPath();
    ctx.arc(m.x, m.y, m.r, 0, 2 * Math.PI);
    if (m.node.kind === 'area') {
      ctx.fillStyle = colors.areas[m.node.area ?? ''] ?? colors.text3;
      ctx.fill();
      ctx.strokeStyle = colors.surface;
      ctx.stroke();
      continue;
    }
    const app = m.node.kind === 'app' ? (m.node.app ?? 'file') : null;
    ctx.fillStyle = app && showsMark(app) ? '#fff' : colors.surface;
    ctx.fill();
    ctx.setLineDash(m.node.kind === 'add' ? [4, 4] : []);
    const outlined = app && (m.node === hovered || m.node === selected);
    ctx.strokeStyle = m.node.kind === 'add' ? colors.accent : outlined ? appOf(app).colour : colors.lineStrong;
    ctx.stroke();
    ctx.setLineDash([]);
    if (app) drawAppMark(ctx, app, m.x, m.y, 1.1 * m.r, colors.text2);
    if (m.node.kind === 'add') {
      ctx.beginPath();
      ctx.moveTo(m.x - m.r / 3, m.y);
      ctx.lineTo(m.x + m.r / 3, m.y);
      ctx.moveTo(m.x, m.y - m.r / 3);
      ctx.lineTo(m.x, m.y + m.r / 3);
      ctx.stroke();
    }
    if (m.node.fresh && now - m.node.fresh < 8000) {
      ctx.globalAlpha = 0.5 + 0.5 * Math.sin(now / 180);
      ctx.strokeStyle = colors.accent;
      ctx.beginPath();
      ctx.arc(m.x, m.y, m.r + 4, 0, 2 * Math.PI);
      ctx.stroke();
    }
  }
  ctx.globalAlpha = 1;
}

/** The overlay's layers: the ring with the app and add markers on it, which stand still while the
 * sphere turns, and what turns with the sphere (patches, links, area markers, the selection). */
export type OverlayLayer = 'ring' | 'sphere' | 'all';

/** Whether a node's marker and label belong to the ring's layer. */
export const onRing = (n: MapNode) => n.kind === 'app' || n.kind === 'add';

/** Where the sphere's centre stands on the screen. */
export const sphereCentre = (c: CameraState) => ({ x: (0 - c.panX) * c.zoom + c.width / 2, y: (0 - c.panY) * c.zoom + c.height / 2 });

/** The overlay's shapes of one layer for one frame, on a cleared canvas, given where the markers stand. */
export function drawSphereOverlay(ctx: CanvasRenderingContext2D, look: SphereLook, list: Marker[], layer: OverlayLayer = 'all'): void {
  const { colors, camera: c, selected } = look;
  if (layer !== 'sphere') {
    const centre = sphereCentre(c);
    ctx.strokeStyle = colors.lineStrong;
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.arc(centre.x, centre.y, RING_RADIUS * c.zoom, 0, 2 * Math.PI);
    ctx.stroke();
  }
  if (layer === 'ring') {
    drawMarkers(ctx, look, list, ['app', 'add']);
    return;
  }
  drawPatches(ctx, look);
  drawLinks(ctx, look);
  drawMarkers(ctx, look, list, layer === 'all' ? ['area', 'app', 'add'] : ['area']);
  const chosen = selected && list.find((m) => m.node === selected);
  if (chosen && selected?.kind !== 'project') {
    ctx.strokeStyle = colors.text;
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.arc(chosen.x, chosen.y, chosen.r + 4, 0, 2 * Math.PI);
    ctx.stroke();
  }
}
