// The flat maps, "By area" and "Over time": sigma draws the nodes and edges from a graphology
// graph; our own overlay draws the grid of "Over time", the selection ring and the labels.
import Graph from 'graphology';
import Sigma from 'sigma';
import type { CameraState } from 'sigma/types';
import { type FlatShape, shapePrograms } from './flat-shapes';
import { axisDay } from './days';
import { makeTip } from './tip';
import { cutText, freeArea, largestFreeRect, Placer, candidates, type Rect } from './labels';
import { agePlace, type FlatView, flatLayout, type MapModel, type MapNode } from './model';
import { arriveMemories, arriveSource, dimmed, type Filters, filtersForFlight } from './view-state';
import { cssRgb, elementRect, type MapColors, type MapViewHandle, NoGraphics, onThemeChange, readMapColors, type ViewOptions } from './view';

const MIN_RATIO = 0.05;
const MAX_RATIO = 2;
/** The fitted box keeps this much of the free rectangle clear on the left, right and bottom. */
const FIT_MARGIN = 16;

/** Projects are squares; memories as on the sphere, but lessons are circles. */
function nodeShape(n: MapNode): FlatShape {
  if (n.kind === 'project') return 'square';
  if (n.kind !== 'memory') return 'circle';
  return n.mkind === 'decision' ? 'diamond' : n.mkind === 'status' ? 'square' : n.mkind === 'preference' ? 'triangle' : 'circle';
}

function nodeSize(n: MapNode): number {
  if (n.kind === 'area') return 1.5 * 12;
  if (n.kind === 'project') return 1.5 * (8 + 0.12 * Math.min(n.adj.length, 24));
  return 1.5 * (n.mkind === 'decision' ? 4.6 : 3.8);
}

/**
 * Sigma draws a frame only when something changed. WebKitGTK's window shows nothing of a WebGL
 * frame drawn before its canvas joined the page's layers (the first frames of a view just made),
 * so a map drawn once stayed blank until a key or the pointer made it draw again: its canvases
 * keep what was drawn until the next frame.
 */
class KeptFrames extends Sigma {
  override createWebGLContext(id: string, options: Parameters<Sigma['createWebGLContext']>[1] = {}): WebGLRenderingContext {
    return super.createWebGLContext(id, { ...options, preserveDrawingBuffer: true });
  }
}

export function createFlat(host: HTMLElement, options: ViewOptions & { view: FlatView }): MapViewHandle {
  const probe = document.createElement('canvas');
  if (!(probe.getContext('webgl2') ?? probe.getContext('webgl'))) throw new NoGraphics();

  const stage = document.createElement('div');
  stage.className = 'map-flat';
  host.append(stage);
  const overlay = document.createElement('canvas');
  overlay.className = 'map-overlay map-overlay-passive';
  host.append(overlay);
  const ctx = overlay.getContext('2d')!;
  const tip = makeTip(host);

  let model = options.model;
  let colors: MapColors = readMapColors(host, options.areaVars);
  const filters: Filters = { area: null, kind: null, cutoff: 0 };
  let selected: MapNode | null = null;
  let highlighted: MapNode | null = null;
  let hovered: MapNode | null = null;
  let newApps = 0;

  const graph = new Graph();
  const gone = (n: MapNode) => n.ago < filters.cutoff;

  function fill() {
    graph.clear();
    const places = flatLayout(model, options.view);
    for (const n of model.nodes) {
      const at = places.get(n.id);
      if (!at) continue;
      // The graph's y runs upwards; the layouts put smaller y higher on the screen.
      graph.addNode(n.id, { x: at.x, y: -at.y, size: nodeSize(n), color: colors.text3, type: nodeShape(n) });
    }
    if (options.view === 'areas')
      for (const e of model.edges)
        if (e.type === 'part' && graph.hasNode(e.a.id) && graph.hasNode(e.b.id) && !graph.hasEdge(e.a.id, e.b.id)) graph.addEdge(e.a.id, e.b.id, { size: 1 });
  }

  fill();
  let renderer: Sigma;
  try {
    renderer = new KeptFrames(graph, stage, {
      renderLabels: false,
      renderEdgeLabels: false,
      stagePadding: 60,
      minCameraRatio: MIN_RATIO,
      maxCameraRatio: MAX_RATIO,
      nodeProgramClasses: shapePrograms,
      zIndex: true,
      nodeReducer: (id, data) => {
        const n = model.byId.get(id);
        if (!n) return data;
        const base = (n.area && colors.areas[n.area]) || colors.text3;
        return { ...data, color: base, hidden: gone(n), zIndex: dimmed(n, filters, highlighted) ? 0 : 1, ...(dimmed(n, filters, highlighted) ? { color: fade(base) } : {}) };
      },
      edgeReducer: (id, data) => {
        const [a, b] = graph.extremities(id).map((x) => model.byId.get(x));
        return { ...data, color: colors.lineStrong, hidden: !a || !b || gone(a) || gone(b) };
      },
    });
  } catch {
    stage.remove();
    overlay.remove();
    throw new NoGraphics();
  }

  /** Dimmed nodes are drawn at a tenth of their opacity. */
  function fade(color: string): string {
    const [r, g, b] = cssRgb(color);
    return `rgba(${r}, ${g}, ${b}, 0.1)`;
  }

  const toScreen = (id: string) => {
    const d = graph.getNodeAttributes(id) as { x: number; y: number };
    return renderer.graphToViewport({ x: d.x, y: d.y });
  };
  const radiusOf = (id: string) => renderer.scaleSize(graph.getNodeAttribute(id, 'size') as number);

  function drawOverlay() {
    const { width, height } = renderer.getDimensions();
    const ratio = window.devicePixelRatio || 1;
    if (overlay.width !== Math.round(width * ratio)) overlay.width = Math.round(width * ratio);
    if (overlay.height !== Math.round(height * ratio)) overlay.height = Math.round(height * ratio);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, width, height);
    if (options.view === 'timeline') drawGrid();
    if (selected && graph.hasNode(selected.id) && !gone(selected)) {
      const p = toScreen(selected.id);
      ctx.strokeStyle = colors.text;
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.arc(p.x, p.y, radiusOf(selected.id) + 6, 0, 2 * Math.PI);
      ctx.stroke();
    }
    drawLabels(width, height);
  }

  function drawGrid() {
    const screen = (x: number, y: number) => renderer.graphToViewport({ x, y: -y });
    const today = options.today;
    ctx.lineWidth = 1;
    ctx.font = '11px sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'top';
    for (let ago = 56; ago >= 0; ago -= 7) {
      const top = screen(agePlace(ago), -250);
      const bottom = screen(agePlace(ago), 240);
      ctx.strokeStyle = colors.line;
      ctx.beginPath();
      ctx.moveTo(top.x, top.y);
      ctx.lineTo(bottom.x, bottom.y);
      ctx.stroke();
      ctx.fillStyle = colors.text3;
      const label = axisDay(ago, { now: today, timeZone: options.timeZone });
      ctx.fillText(label, bottom.x, bottom.y + 4);
    }
    model.areas.forEach((_, i) => {
      const row = -180 + i * 120;
      const from = screen(-560, row);
      const to = screen(510, row);
      ctx.strokeStyle = colors.line;
      ctx.beginPath();
      ctx.moveTo(from.x, from.y);
      ctx.lineTo(to.x, to.y);
      ctx.stroke();
    });
    if (filters.cutoff > 0) {
      const top = screen(agePlace(filters.cutoff), -250);
      const bottom = screen(agePlace(filters.cutoff), 240);
      ctx.strokeStyle = colors.accent;
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.moveTo(top.x, top.y);
      ctx.lineTo(bottom.x, bottom.y);
      ctx.stroke();
    }
    ctx.textAlign = 'start';
  }

  /** The part of the stage below the top bar and outside the covers. */
  function free(width: number, height: number) {
    const bar = options.topBar();
    const barRect = bar ? elementRect(bar, host) : null;
    return freeArea(width, height, barRect ? barRect.y + barRect.h : 0, options.covers().map((e) => elementRect(e, host)));
  }

  /**
   * The camera that shows everything drawn, with the area labels (and in "By area" the project
   * labels), as large as it fits in the largest free rectangle, centred there. Node sizes stay
   * near constant on screen while positions scale, so the zoom is found by bisection.
   */
  function fitted(): CameraState {
    const { width, height } = renderer.getDimensions();
    const drawn = model.nodes.filter((n) => graph.hasNode(n.id) && !gone(n));
    const labelled = drawn
      .filter((n) => n.kind === 'area' || (options.view === 'areas' && n.kind === 'project'))
      .map((n) => {
        ctx.font = n.kind === 'area' ? '600 13px sans-serif' : '500 12px sans-serif';
        return { n, w: ctx.measureText(cutText(n.label, 28)).width, h: (n.kind === 'area' ? 13 : 12) + 3 };
      });
    const boxAt = (ratio: number): Rect => {
      const cameraState = { x: 0.5, y: 0.5, ratio, angle: 0 };
      let x0 = Infinity;
      let y0 = Infinity;
      let x1 = -Infinity;
      let y1 = -Infinity;
      const add = (x: number, y: number, w: number, h: number) => {
        x0 = Math.min(x0, x);
        y0 = Math.min(y0, y);
        x1 = Math.max(x1, x + w);
        y1 = Math.max(y1, y + h);
      };
      const at = (id: string) => {
        const d = graph.getNodeAttributes(id) as { x: number; y: number; size: number };
        return { p: renderer.graphToViewport(d, { cameraState }), r: renderer.scaleSize(d.size, ratio) };
      };
      for (const n of drawn) {
        const { p, r } = at(n.id);
        add(p.x - r, p.y - r, 2 * r, 2 * r);
      }
      for (const { n, w, h } of labelled) {
        const { p, r } = at(n.id);
        add(p.x - w / 2, p.y + r, w, h + 6);
      }
      if (options.view === 'timeline')
        for (const [x, y] of [[-560, -250], [510, 240]] as const) {
          const p = renderer.graphToViewport({ x, y: -y }, { cameraState });
          add(p.x - 24, p.y - 24, 48, 48);
        }
      return x0 > x1 ? { x: width / 2, y: height / 2, w: 0, h: 0 } : { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
    };
    const natural = boxAt(1);
    const room = largestFreeRect(free(width, height), natural.w / Math.max(natural.h, 1));
    const target = { x: room.x + FIT_MARGIN, y: room.y, w: room.w - 2 * FIT_MARGIN, h: room.h - FIT_MARGIN };
    const fits = (ratio: number) => {
      const box = boxAt(ratio);
      return box.w <= target.w && box.h <= target.h;
    };
    let lo = MIN_RATIO;
    let hi = MAX_RATIO;
    for (let round = 0; round < 24; round++) {
      const mid = (lo + hi) / 2;
      if (fits(mid)) hi = mid;
      else lo = mid;
    }
    const box = boxAt(hi);
    const look = {
      x: width / 2 + (box.x + box.w / 2 - (target.x + target.w / 2)),
      y: height / 2 + (box.y + box.h / 2 - (target.y + target.h / 2)),
    };
    const centre = renderer.viewportToFramedGraph(look, { cameraState: { x: 0.5, y: 0.5, ratio: hi, angle: 0 } });
    return { x: centre.x, y: centre.y, ratio: hi, angle: 0 };
  }

  function drawLabels(width: number, height: number) {
    const placer = new Placer(free(width, height));
    const drawn = model.nodes.filter((n) => graph.hasNode(n.id) && !gone(n));
    for (const n of drawn) {
      const p = toScreen(n.id);
      const r = radiusOf(n.id);
      placer.addDot(n.id, { x: p.x - r, y: p.y - r, w: 2 * r, h: 2 * r });
    }
    const first = [selected, hovered, highlighted].filter((n): n is MapNode => !!n && graph.hasNode(n.id) && !gone(n));
    const rest = drawn.filter((n) => !dimmed(n, filters, highlighted) && (n.kind === 'area' || (options.view === 'areas' && n.kind === 'project')));
    rest.sort((a, b) => (a.kind === b.kind ? 0 : a.kind === 'area' ? -1 : 1));
    const done = new Set<MapNode>();
    ctx.textBaseline = 'top';
    for (const n of [...first, ...rest]) {
      if (done.has(n)) continue;
      done.add(n);
      const text = cutText(n.label, n.kind === 'memory' ? 46 : 28);
      const font = n.kind === 'area' ? '600 13px sans-serif' : '500 12px sans-serif';
      ctx.font = font;
      const w = ctx.measureText(text).width;
      const h = (n.kind === 'area' ? 13 : 12) + 3;
      const p = toScreen(n.id);
      const r = radiusOf(n.id);
      let box = { x: p.x - r, y: p.y - r, w: 2 * r, h: 2 * r };
      if (n.kind === 'project' && options.view === 'areas') {
        const own = n.adj.filter((m) => m.kind === 'memory' && graph.hasNode(m.id) && !gone(m)).map((m) => toScreen(m.id));
        for (const q of own) {
          const right = Math.max(box.x + box.w, q.x);
          const bottom = Math.max(box.y + box.h, q.y);
          box = { x: Math.min(box.x, q.x), y: Math.min(box.y, q.y), w: 0, h: 0 };
          box.w = right - box.x;
          box.h = bottom - box.y;
        }
      }
      const c = candidates(box, w, h, 4, 3);
      const area = n.area ? model.byId.get(`a:${n.area}`) : undefined;
      const aboveFirst = options.view === 'timeline' || (area && graph.hasNode(area.id) && toScreen(area.id).y > p.y);
      const places = aboveFirst ? [c.above, c.below, c.right, c.left] : [c.below, c.above, c.right, c.left];
      const centre = { x: box.x + box.w / 2 - w / 2 - 2, y: box.y + box.h / 2 - h / 2 - 1, w: w + 4, h: h + 2 };
      const rect = placer.place({ owner: n.id, places, fallbacks: n.kind === 'project' ? [...places, centre] : [], forced: n === highlighted });
      if (!rect) continue;
      ctx.font = font;
      ctx.lineWidth = 4;
      ctx.strokeStyle = colors.bg;
      ctx.strokeText(text, rect.x + 2, rect.y + 1);
      ctx.fillStyle = n.kind === 'project' ? colors.text2 : colors.text;
      ctx.fillText(text, rect.x + 2, rect.y + 1);
    }
  }

  renderer.on('afterRender', drawOverlay);
  renderer.on('clickNode', ({ node: id }) => {
    const n = model.byId.get(id) ?? null;
    handle.select(n);
    options.onSelect(n);
  });
  renderer.on('clickStage', () => {
    handle.select(null);
    options.onSelect(null);
  });
  renderer.on('doubleClickNode', (e) => {
    e.preventSigmaDefault();
    const n = model.byId.get(e.node);
    if (n) options.onOpen(n);
  });
  renderer.on('enterNode', ({ node: id, event }) => {
    hovered = model.byId.get(id) ?? null;
    if (hovered) showTip(hovered, event.x, event.y);
    renderer.refresh({ skipIndexation: true });
  });
  renderer.on('leaveNode', () => {
    hovered = null;
    tip.hide();
    renderer.refresh({ skipIndexation: true });
  });

  /** A memory's text, else the name in bold with an app's note under it. */
  function showTip(n: MapNode, x: number, y: number) {
    if (n.kind === 'memory') tip.show(null, n.label, x, y);
    else tip.show(n.label, n.kind === 'app' ? n.note : null, x, y);
  }

  // The first picture is the fitted one; while the camera still shows it, a change of space fits
  // again at once.
  let lastFit = fitted();
  renderer.getCamera().setState(lastFit);
  const stillFitted = () => {
    const now = renderer.getCamera().getState();
    return Math.abs(now.x - lastFit.x) < 1e-6 && Math.abs(now.y - lastFit.y) < 1e-6 && Math.abs(now.ratio - lastFit.ratio) < 1e-6;
  };
  const space = new ResizeObserver(() => {
    const fittedBefore = stillFitted();
    renderer.resize();
    if (fittedBefore) {
      lastFit = fitted();
      renderer.getCamera().setState(lastFit);
    }
    renderer.refresh({ skipIndexation: true });
  });
  space.observe(host);

  const refresh = () => renderer.refresh({ skipIndexation: true });
  const stopTheme = onThemeChange(() => handle.readColors());

  const handle: MapViewHandle = {
    setModel(next) {
      model = next;
      if (selected) selected = model.byId.get(selected.id) ?? null;
      if (highlighted) highlighted = model.byId.get(highlighted.id) ?? null;
      fill();
      renderer.refresh();
    },
    readColors() {
      colors = readMapColors(host, options.areaVars);
      refresh();
    },
    flyTo(id) {
      const target = model.byId.get(id);
      if (!target || !graph.hasNode(id)) return;
      Object.assign(filters, filtersForFlight(target, filters));
      const d = renderer.getNodeDisplayData(id);
      if (d) void renderer.getCamera().animate({ x: d.x, y: d.y, ratio: 0.45 }, { duration: 500 });
      handle.select(target);
      options.onSelect(target);
    },
    addSource(label, app) {
      return arriveSource(model, label, app, ++newApps, options.clock());
    },
    addMemories(source, memories) {
      arriveMemories(model, source, memories, options.clock());
      fill();
      renderer.refresh();
    },
    select(n) {
      selected = n;
      refresh();
    },
    setArea(slug) {
      filters.area = slug;
      refresh();
    },
    setKind(kind) {
      filters.kind = kind;
      refresh();
    },
    highlight(n) {
      highlighted = n;
      refresh();
    },
    setCutoff(days) {
      filters.cutoff = days;
      refresh();
    },
    zoom(factor) {
      const camera = renderer.getCamera();
      void camera.animate({ ratio: Math.max(0.05, Math.min(2, camera.ratio / factor)) }, { duration: 200 });
    },
    fit() {
      lastFit = fitted();
      void renderer.getCamera().animate(lastFit, { duration: 400 });
    },
    destroy() {
      space.disconnect();
      tip.remove();
      stopTheme();
      renderer.kill();
      stage.remove();
      overlay.remove();
    },
  };
  return handle;
}
