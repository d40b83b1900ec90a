// The flat maps, "By area" and "Over time": sigma draws the nodes and edges from a graphology
// graph; our own overlay draws the grid of "Over time", the selection ring and the labels.
import Graph from 'graphology';
import Sigma from 'sigma';
import { cutText, freeArea, Placer, candidates } from './labels';
import { agePlace, type FlatView, flatLayout, type MapModel, type MapNode } from './model';
import { arriveMemories, arriveSource, dimmed, type Filters, filtersForFlight } from './view-state';
import { cssRgb, elementRect, type MapColors, type MapViewHandle, NoGraphics, onThemeChange, readMapColors, type ViewOptions } from './view';

const DAY = 86_400_000;

function nodeSize(n: MapNode): number {
  if (n.kind === 'area') return 1.5 * 12;
  if (n.kind === 'project') return 1.5 * (8 + 0.12 * Math.min(n.adj.length, 24));
  return 1.5 * (n.mkind === 'decision' ? 4.6 : 3.8);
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
      graph.addNode(n.id, { x: at.x, y: -at.y, size: nodeSize(n), color: colors.text3 });
    }
    if (options.view === 'areas')
      for (const e of model.edges)
        if (e.type === 'part' && graph.hasNode(e.a.id) && graph.hasNode(e.b.id) && !graph.hasEdge(e.a.id, e.b.id)) graph.addEdge(e.a.id, e.b.id, { size: 1 });
  }

  fill();
  let renderer: Sigma;
  try {
    renderer = new Sigma(graph, stage, {
      renderLabels: false,
      renderEdgeLabels: false,
      stagePadding: 60,
      minCameraRatio: 0.05,
      maxCameraRatio: 2,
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
    const today = options.clock();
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
      const label = ago === 0 ? 'Today' : new Date(today - ago * DAY).toLocaleDateString(undefined, { day: 'numeric', month: 'short' });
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

  function drawLabels(width: number, height: number) {
    const bar = options.topBar();
    const barRect = bar ? elementRect(bar, host) : null;
    const placer = new Placer(freeArea(width, height, barRect ? barRect.y + barRect.h : 0, options.covers().map((e) => elementRect(e, host))));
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
  renderer.on('enterNode', ({ node: id }) => {
    hovered = model.byId.get(id) ?? null;
    stage.title = hovered ? (hovered.kind === 'memory' ? hovered.label : [hovered.label, hovered.note].filter(Boolean).join('\n')) : '';
    renderer.refresh({ skipIndexation: true });
  });
  renderer.on('leaveNode', () => {
    hovered = null;
    stage.title = '';
    renderer.refresh({ skipIndexation: true });
  });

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
      void renderer.getCamera().animatedReset({ duration: 400 });
    },
    destroy() {
      stopTheme();
      renderer.kill();
      stage.remove();
      overlay.remove();
    },
  };
  return handle;
}
