// The sphere: every memory and background point in one point cloud on the graphics card, and a
// 2D canvas on top for the ring, markers, the selection ring and the labels. This puts the view
// together: what it shows, when it draws a frame, and what the map page asks of it.
import { freeArea } from './labels';
import { aimAt, cameraSprings, cameraState, faceLargestArea, fitRing, sphereCamera, stepSpring, zoomAround } from './camera';
import { jitter, type MapNode, normalise, RADIUS, scale } from './model';
import { type CloudPoint, createSphereCloud } from './sphere-cloud';
import { drawSphereOverlay, focusOf, projectsInFront, type SphereLook, sphereMarkers } from './sphere-drawing';
import { drawSphereLabels, type LabelBox } from './sphere-labels';
import { followSpherePointer, type PointerMarks } from './sphere-pointer';
import { arriveMemories, arriveSource, type Filters, filtersForFlight, hitTest } from './view-state';
import { elementRect, type MapColors, type MapViewHandle, onThemeChange, readMapColors, type ViewOptions } from './view';

/** The slow turn before the first touch, in radians a second. */
const TURN_RATE = 0.08;
/** The longest stretch one frame of the turn makes up for: after a longer wait the turn goes on
 * from where it was instead of jumping. */
const LONGEST_TURN_STEP = 0.25;

const reducedMotion = () => window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;

export function createOverview(host: HTMLElement, options: ViewOptions): MapViewHandle {
  const canvas = document.createElement('canvas');
  canvas.className = 'map-gl';
  const cloud = createSphereCloud(canvas);
  const overlay = document.createElement('canvas');
  overlay.className = 'map-overlay';
  host.append(canvas, overlay);
  const ctx = overlay.getContext('2d')!;

  let model = options.model;
  let colors: MapColors = readMapColors(host, options.areaVars);
  const filters: Filters = { area: null, kind: null, cutoff: 0 };
  let selected: MapNode | null = null;
  let highlighted: MapNode | null = null;
  const marks: PointerMarks = { touched: false, fitted: true, dragging: false, hovered: null };
  let newApps = 0;
  let labelBoxes: LabelBox[] = [];
  const cam = sphereCamera();
  const springs = cameraSprings(cam);

  const tintOf = (p: CloudPoint): string => {
    if (p.tint === 'node') return (p.node?.area && colors.areas[p.node.area]) || colors.text3;
    if (typeof p.tint === 'object') return colors.areas[p.tint.area] ?? colors.text3;
    return { dust: colors.text3, orbit: colors.text3, core: colors.text, accent: colors.accent }[p.tint];
  };

  function nodeAlpha(n: MapNode, now: number): number {
    let a = 1;
    if (filters.area && n.area !== filters.area) a *= 0.1;
    if (filters.kind && n.kind === 'memory' && n.mkind !== filters.kind) a *= 0.1;
    const f = focusOf({ hovered: marks.hovered, highlighted });
    if (f && n !== f && !f.adj.includes(n)) a *= 0.16;
    if (n.fresh) a *= Math.min(1, (now - n.fresh) / 900);
    return a;
  }

  function buildCloud() {
    cloud.build(model);
    cloud.paintTints(tintOf);
    paintAlphas();
  }

  /** Alphas change only with filters, hover, highlight and fresh things; answers whether any fade runs. */
  function paintAlphas(): boolean {
    const now = options.clock();
    let fading = false;
    cloud.paintAlphas((p) => {
      if (p.node) {
        if (p.node.fresh && now - p.node.fresh < 900) fading = true;
        return p.base * nodeAlpha(p.node, now);
      }
      const coloured = typeof p.tint === 'object';
      let a = p.base * (colors.dark || coloured ? 0.6 : 0.45);
      if (marks.hovered?.kind === 'app') a *= 0.45;
      if (filters.area && !(coloured && (p.tint as { area: string }).area === filters.area) && p.tint !== 'core') a *= 0.35;
      return a;
    });
    return fading;
  }

  // A dialog or sheet shades the page and hides the rest from assistive technology: the turn
  // holds behind it, and goes on when it closes.
  const shaded = () => host.closest('[aria-hidden="true"]') !== null;
  const shading = new MutationObserver(() => wake());
  shading.observe(document.body, { subtree: true, attributeFilter: ['aria-hidden'] });

  // Frames come only while something moves, a fresh thing pulses or fades, and the page shows.
  // The slow turn alone needs no more than a frame each time it has moved the sphere's edge by
  // about a pixel: a timer waits for that, and the time it waited counts in the turn.
  let frame = 0;
  let later = 0;
  let last = 0;
  function wake() {
    if (frame || document.hidden) return;
    if (later) {
      clearTimeout(later);
      later = 0;
    } else last = performance.now();
    frame = requestAnimationFrame(tick);
  }
  function turnLater() {
    if (frame || later) return;
    const edgePixelsPerSecond = TURN_RATE * RADIUS * cam.zoom.value;
    later = window.setTimeout(() => {
      later = 0;
      if (!frame && !document.hidden) frame = requestAnimationFrame(tick);
    }, 1000 / Math.max(edgePixelsPerSecond, 1));
  }
  function tick(now: number) {
    frame = 0;
    const dt = Math.max(0, (now - last) / 1000);
    last = now;
    const snap = reducedMotion();
    const turning = !marks.touched && !snap && !marks.hovered && !selected && !highlighted && !marks.dragging && !shaded();
    if (turning) cam.yaw.target = cam.yaw.value = cam.yaw.value + TURN_RATE * Math.min(dt, LONGEST_TURN_STEP);
    let moving = false;
    for (const s of springs) moving = stepSpring(s, dt, snap) || moving;
    const fading = paintAlphas();
    const pulsing = model.nodes.some((n) => n.kind === 'app' && n.fresh && options.clock() - n.fresh < 8000);
    draw();
    if (moving || fading || pulsing) wake();
    else if (turning) turnLater();
  }

  function resize() {
    const r = host.getBoundingClientRect();
    cam.width = Math.max(1, r.width);
    cam.height = Math.max(1, r.height);
    const ratio = window.devicePixelRatio || 1;
    cloud.resize(cam.width, cam.height, ratio);
    overlay.width = Math.round(cam.width * ratio);
    overlay.height = Math.round(cam.height * ratio);
    if (marks.fitted) fitNow(true);
    draw();
    // The first size starts the turn; later ones let a still map settle again.
    wake();
  }

  function fitNow(snapTo: boolean) {
    fitRing(cam, snapTo);
    marks.fitted = true;
  }

  function aim(target: MapNode, zoomIn: boolean) {
    marks.touched = true;
    marks.fitted = false;
    if (!target.p3) return;
    aimAt(cam, target, zoomIn);
    wake();
  }

  function draw() {
    const c = cameraState(cam);
    cloud.render(c);
    const ratio = window.devicePixelRatio || 1;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, c.width, c.height);
    const now = options.clock();
    const look: SphereLook = { model, colors, camera: c, now, selected, hovered: marks.hovered, highlighted, alpha: (n) => nodeAlpha(n, now) };
    const list = sphereMarkers(model, c);
    drawSphereOverlay(ctx, look, list);
    const bar = options.topBar();
    const area = freeArea(c.width, c.height, bar ? elementRect(bar, host).y + elementRect(bar, host).h : 0, options.covers().map((e) => elementRect(e, host)));
    labelBoxes = drawSphereLabels(ctx, look, list, area, filters.area);
  }

  const stopPointer = followSpherePointer({
    host,
    overlay,
    cam,
    marks,
    wake,
    under({ x, y }) {
      const c = cameraState(cam);
      const patches = projectsInFront(model, c).map(({ n, p }) => ({ node: n, x: p.x, y: p.y, r: n.spread * RADIUS * c.zoom }));
      return hitTest(x, y, sphereMarkers(model, c), filters.area, labelBoxes, patches);
    },
    choose(n) {
      handle.select(n);
      options.onSelect(n);
    },
    open: (n) => options.onOpen(n),
  });

  const resizer = new ResizeObserver(() => resize());
  resizer.observe(host);
  const coverWatch = new ResizeObserver(() => wake());
  for (const e of options.covers()) coverWatch.observe(e);
  const stopTheme = onThemeChange(() => handle.readColors());
  const visible = () => wake();
  document.addEventListener('visibilitychange', visible);

  const handle: MapViewHandle = {
    setModel(next) {
      model = next;
      if (selected) selected = model.byId.get(selected.id) ?? null;
      if (highlighted) highlighted = model.byId.get(highlighted.id) ?? null;
      marks.hovered = null;
      buildCloud();
      wake();
    },
    readColors() {
      colors = readMapColors(host, options.areaVars);
      cloud.paintTints(tintOf);
      paintAlphas();
      wake();
    },
    flyTo(id) {
      const target = model.byId.get(id);
      if (!target) return;
      Object.assign(filters, filtersForFlight(target, filters));
      aim(target, true);
      handle.select(target);
      options.onSelect(target);
    },
    addSource(label, app) {
      const source = arriveSource(model, label, app, ++newApps, options.clock());
      wake();
      return source;
    },
    addMemories(source, memories) {
      // On the sphere they fade in near their area's direction, or where their id's jitter says.
      for (const item of arriveMemories(model, source, memories, options.clock())) {
        const area = model.byId.get(`a:${item.area}`);
        const base = area?.p3 ? normalise(area.p3) : normalise([jitter(`${item.id}a`) - 0.5, jitter(`${item.id}b`) - 0.5, jitter(`${item.id}c`) - 0.5]);
        const moved = normalise([
          base[0] + (jitter(`${item.id}u`) - 0.5) * 0.5,
          base[1] + (jitter(`${item.id}v`) - 0.5) * 0.5,
          base[2] + (jitter(`${item.id}w`) - 0.5) * 0.5,
        ]);
        item.p3 = scale(moved, RADIUS * (0.84 + jitter(item.id) * 0.1));
      }
      buildCloud();
      wake();
    },
    select(n) {
      selected = n;
      wake();
    },
    setArea(slug) {
      filters.area = slug;
      paintAlphas();
      wake();
    },
    setKind(kind) {
      filters.kind = kind;
      paintAlphas();
      wake();
    },
    highlight(n) {
      highlighted = n;
      if (n) aim(n, false);
      paintAlphas();
      wake();
    },
    setCutoff() {
      // The sphere shows everything whatever the replay says.
    },
    zoom(factor) {
      marks.touched = true;
      marks.fitted = false;
      zoomAround(cam, factor);
      wake();
    },
    fit() {
      marks.touched = true;
      if (selected?.kind === 'project') aim(selected, true);
      else fitNow(false);
      wake();
    },
    destroy() {
      cancelAnimationFrame(frame);
      clearTimeout(later);
      stopPointer();
      resizer.disconnect();
      coverWatch.disconnect();
      shading.disconnect();
      stopTheme();
      document.removeEventListener('visibilitychange', visible);
      cloud.dispose();
      canvas.remove();
      overlay.remove();
    },
  };

  faceLargestArea(cam, model);
  buildCloud();
  resize();
  wake();
  return handle;
}
