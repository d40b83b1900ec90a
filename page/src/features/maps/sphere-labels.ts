// The sphere's labels: what is selected, hovered or highlighted first, then the projects from
// front to back, the areas, and the apps; each where it fits beside its thing without covering
// another label, a dot, a patch or the page's own covers.
import { type CameraState, project } from './camera';
import { candidates, cutText, type FreeArea, Placer, placeProjectLabel, type Rect } from './labels';
import { type MapNode, RADIUS } from './model';
import { projectsInFront, type SphereLook } from './sphere-drawing';
import type { Marker } from './view-state';

/** A project label as placed, which the pointer can hit as it hits the project. */
export interface LabelBox {
  node: MapNode;
  r: Rect;
}

/** Writes the labels that fit into `area`; gives the project labels' boxes. */
export function drawSphereLabels(ctx: CanvasRenderingContext2D, look: SphereLook, list: Marker[], area: FreeArea, areaFilter: string | null): LabelBox[] {
  const { model, colors, camera: c, selected, hovered, highlighted } = look;
  const placer = new Placer(area);
  for (const m of list) if (look.alpha(m.node) >= (m.node.kind === 'memory' ? 0.2 : 0.3) && m.depth > -0.2) placer.addDot(m.node.id, { x: m.x - m.r, y: m.y - m.r, w: 2 * m.r, h: 2 * m.r });
  const projects = projectsInFront(model, c);
  for (const { n, p } of projects) {
    const r = n.spread * RADIUS * c.zoom;
    placer.addPatch(n.id, { x: p.x - r, y: p.y - r, w: 2 * r, h: 2 * r });
  }
  const boxes: LabelBox[] = [];
  const write = (text: string, x: number, y: number, font: string, color: string) => {
    ctx.font = font;
    ctx.lineWidth = 4;
    ctx.strokeStyle = colors.bg;
    ctx.strokeText(text, x, y);
    ctx.fillStyle = color;
    ctx.fillText(text, x, y);
  };
  ctx.textBaseline = 'top';
  const order = [
    ...[selected, hovered, highlighted].filter((n): n is MapNode => !!n),
    ...projects.sort((a, b) => b.p.depth - a.p.depth).map((x) => x.n),
    ...model.nodes.filter((n) => n.kind === 'area'),
    ...model.nodes.filter((n) => n.kind === 'app' || n.kind === 'add'),
  ];
  const done = new Set<MapNode>();
  for (const n of order) {
    if (done.has(n)) continue;
    done.add(n);
    if (areaFilter && n.area !== areaFilter) continue;
    const m = list.find((x) => x.node === n);
    if (n.kind === 'project') {
      const placed = placeProject(ctx, placer, look, n, c);
      if (!placed) continue;
      boxes.push({ node: n, r: placed.rect });
      write(placed.name, placed.rect.x + 2, placed.rect.y + 1, '600 13px sans-serif', colors.text);
      if (placed.lines === 2) write(placed.second, placed.rect.x + 2, placed.rect.y + 17, '500 11.5px sans-serif', colors.text2);
      continue;
    }
    if (!m) continue;
    if (n.kind === 'memory' && !(n === selected || n === hovered)) continue;
    if (n.kind === 'area' && (m.depth < -0.15 || look.alpha(n) < 0.7)) continue;
    if (n.kind === 'area' && n.adj.some((x) => x.kind === 'project') && !n.adj.some((x) => x.kind === 'memory')) continue;
    const text = n.kind === 'add' ? 'Add' : cutText(n.label, n.kind === 'memory' ? 46 : 26);
    const size = n.kind === 'app' || n.kind === 'add' ? 11.5 : 12;
    const font = `${n.kind === 'area' ? 600 : 500} ${size}px sans-serif`;
    ctx.font = font;
    const c4 = candidates({ x: m.x - m.r, y: m.y - m.r, w: 2 * m.r, h: 2 * m.r }, ctx.measureText(text).width, size + 3, 7, 4);
    const places = [c4.below, c4.above, c4.right, c4.left];
    const rect = placer.place({ owner: n.id, places, fallbacks: n === highlighted ? places : [], forced: n === highlighted });
    if (!rect) continue;
    const color = n.kind === 'add' ? colors.accent : n.kind === 'app' || n.kind === 'area' ? colors.text2 : colors.text;
    write(text, rect.x + 2, rect.y + 1, font, color);
  }
  return boxes;
}

/** A project's label of its name and, where there is room, its count of things on a second line. */
function placeProject(ctx: CanvasRenderingContext2D, placer: Placer, look: SphereLook, n: MapNode, c: CameraState) {
  const p = project(n.p3!, c);
  if (look.alpha(n) < (p.depth > 0 ? 0.5 : 0.4)) return null;
  const name = cutText(n.label, 28);
  const count = n.adj.filter((x) => x.kind === 'memory').length;
  const second = `${count} ${count === 1 ? 'thing' : 'things'}`;
  ctx.font = '600 13px sans-serif';
  const nameWidth = ctx.measureText(name).width;
  ctx.font = '500 11.5px sans-serif';
  const countWidth = ctx.measureText(second).width;
  const r = Math.max(4, n.spread * RADIUS * c.zoom);
  const placed = placeProjectLabel(placer, {
    box: { x: p.x - r, y: p.y - r, w: 2 * r, h: 2 * r },
    owner: n.id,
    nameWidth,
    countWidth,
    nameHeight: 16,
    countHeight: 14.5,
    emphasised: n === look.selected || n === look.hovered || n === look.highlighted,
    highlighted: n === look.highlighted,
    viewWidth: c.width,
  });
  return placed && { ...placed, name, second };
}
