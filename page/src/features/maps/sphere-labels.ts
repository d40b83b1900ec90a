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

/** One line of a label as placed: its text where it goes, in its font and colour. */
export interface LabelLine {
  node: MapNode;
  text: string;
  x: number;
  y: number;
  font: string;
  color: string;
  /** The box the label took, which its halo may reach. */
  r: Rect;
}

/** Writes placed label lines, each on a halo of the background's colour. */
export function writeLabels(ctx: CanvasRenderingContext2D, lines: readonly LabelLine[], background: string): void {
  ctx.textBaseline = 'top';
  ctx.lineWidth = 4;
  ctx.strokeStyle = background;
  for (const line of lines) {
    ctx.font = line.font;
    ctx.strokeText(line.text, line.x, line.y);
    ctx.fillStyle = line.color;
    ctx.fillText(line.text, line.x, line.y);
  }
}

/** Places the labels that fit into `area` (measuring them with `ctx`): the lines to write, and the
 * project labels' boxes. */
export function placeSphereLabels(
  ctx: CanvasRenderingContext2D,
  look: SphereLook,
  list: Marker[],
  area: FreeArea,
  areaFilter: string | null,
): { lines: LabelLine[]; boxes: LabelBox[] } {
  const { model, colors, camera: c, selected, hovered, highlighted } = look;
  const placer = new Placer(area);
  for (const m of list) if (look.alpha(m.node) >= (m.node.kind === 'memory' ? 0.2 : 0.3) && m.depth > -0.2) placer.addDot(m.node.id, { x: m.x - m.r, y: m.y - m.r, w: 2 * m.r, h: 2 * m.r });
  const projects = projectsInFront(model, c);
  for (const { n, p } of projects) {
    const r = n.spread * RADIUS * c.zoom;
    placer.addPatch(n.id, { x: p.x - r, y: p.y - r, w: 2 * r, h: 2 * r });
  }
  const boxes: LabelBox[] = [];
  const lines: LabelLine[] = [];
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
      const { rect } = placed;
      lines.push({ node: n, text: placed.name, x: rect.x + 2, y: rect.y + 1, font: '600 13px sans-serif', color: colors.text, r: rect });
      if (placed.lines === 2) lines.push({ node: n, text: placed.second, x: rect.x + 2, y: rect.y + 17, font: '500 11.5px sans-serif', color: colors.text2, r: rect });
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
    lines.push({ node: n, text, x: rect.x + 2, y: rect.y + 1, font, color, r: rect });
  }
  return { lines, boxes };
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
