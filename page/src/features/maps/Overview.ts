// The sphere: every memory and background point in one point cloud on the graphics card, and a
// 2D canvas on top for the ring, markers, the selection ring and the labels. This puts the view
// together: what it shows, when it draws a frame, and what the map page asks of it.
import { freeArea } from './labels';
import { aimAt, cameraSprings, type CameraState, cameraState, faceLargestArea, fitRing, sphereCamera, stepSpring, zoomAround } from './camera';
import { jitter, type MapNode, normalise, RADIUS, scale } from './model';
import { type CloudPoint, createSphereCloud } from './sphere-cloud';
import { drawSphereOverlay, focusOf, onRing, projectsInFront, sphereCentre, type SphereLook, sphereMarkers } from './sphere-drawing';
import { type LabelBox, type LabelLine, placeSphereLabels, writeLabels } from './sphere-labels';
import { grow, inside, type Rect } from './labels';
import { followSpherePointer, type PointerMarks } from './sphere-pointer';
import { arriveMemories, arriveSource, type Filters, filtersForFlight, hitTest } from './view-state';
import { elementRect, type MapColors, type MapViewHandle, onThemeChange, readMapColors, type ViewOptions } from './view';

/** The slow turn before the first touch, in radians a second. */
const TURN_RATE = 0.08;
/** The longest stretch one frame of the turn makes up for: after a longer wait the turn goes on
 * from where it was instead of jumping. */
const LONGEST_TURN_STEP = 0.25;

/** How far the overlay's turning shapes reach from the centre at zoom 1, across and up or down:
 * the area markers (radius 239) in perspective seen from any side, with their size. */
const SPHERE_REACH = { x: 255, y: 255 };

/** The box of `reach` (at zoom 1, across and up or down) round the sphere's centre, with a margin,
 * in whole pixels within the view. */
function sphereBox(c: CameraState, reach: { x: number; y: number }): Rect {
  const centre = sphereCentre(c);
  const rx = reach.x * c.zoom + 12;
  const ry = reach.y * c.zoom + 12;
  const x = Math.max(0, Math.floor(centre.x - rx));
  const y = Math.max(0, Math.floor(centre.y - ry));
  const right = Math.min(c.width, Math.ceil(centre.x + rx));
  const bottom = Math.min(c.height, Math.ceil(centre.y + ry));
  return { x, y, w: Math.max(1, right - x), h: Math.max(1, bottom - y) };
}

const union = (a: Rect, b: Rect): Rect => {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
};

const reducedMotion = () => window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;

export function createOverview(host: HTMLElement, options: ViewOptions): MapViewHandle {
  const canvas = document.createElement('canvas');
  canvas.className = 'map-gl';
  const cloud = createSphereCloud(canvas);
  // The overlay is two canvases: below, the ring with the apps on it, drawn again only when it
  // changes; above (taking the pointer), what turns with the sphere. While the sphere turns on its
  // own, a frame repaints only the box round the sphere: its points, its patches and markers, and
  // its labels.
  const ringLayer = document.createElement('canvas');
  ringLayer.className = 'map-overlay-passive';
  const overlay = document.createElement('canvas');
  overlay.className = 'map-overlay';
  host.append(canvas, ringLayer, overlay);
  const ctx = overlay.getContext('2d')!;
  const ringCtx = ringLayer.getContext('2d')!;
  // What the canvases hold: the cloud's box, the part of the overlay drawn on (null: all of it),
  // and what the ring's layer shows.
  let cloudBox: Rect = { x: 0, y: 0, w: 0, h: 0 };
  let drawnBox: Rect | null = null;
  let ringShows = '';
  // Changes with what the ring's layer shows that the frame's figures do not: colours, model, size.
  let ringLook = 0;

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

  /** Whether a fresh thing is still fading in. */
  function freshFading(): boolean {
    const now = options.clock();
    return model.nodes.some((n) => n.fresh && now - n.fresh < 900);
  }

  let paintedHover: MapNode | null = null;
  let fadedLast = false;
  /** Alphas change only with filters, hover, highlight and fresh things; answers whether any fade runs. */
  function paintAlphas(): boolean {
    const now = options.clock();
    paintedHover = marks.hovered;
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
    // The alphas go to the graphics card again only when what they follow has changed (the hover
    // here; the filters, highlight and colours where they change) or a fresh thing fades in.
    // The frame after a fade ends paints its last alphas.
    const fading = marks.hovered !== paintedHover || fadedLast || freshFading() ? paintAlphas() : false;
    fadedLast = fading;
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
    for (const layer of [overlay, ringLayer]) {
      layer.width = Math.round(cam.width * ratio);
      layer.height = Math.round(cam.height * ratio);
    }
    drawnBox = null;
    cloudBox = { x: 0, y: 0, w: 0, h: 0 };
    ringLook++;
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

  /** Sizes and places the cloud's canvas. Before the first touch, while the slow turn draws a
   * frame each time the sphere's edge moves a pixel for as long as the map stays open, it covers
   * only the box round the sphere (which moves only when the view is sized again). After it,
   * frames come only while something moves: the canvas keeps its box while the sphere stays
   * inside and else covers the whole view from then on, since a drawing buffer made again for
   * each frame of a zoom or a flight held each frame back (by up to a second in software WebGL). */
  function placeCloud(c: CameraState) {
    const needed = sphereBox(c, cloud.reach(c.pitch));
    const box = !marks.touched ? needed : inside(needed, cloudBox) ? cloudBox : { x: 0, y: 0, w: c.width, h: c.height };
    if (box.x === cloudBox.x && box.y === cloudBox.y && box.w === cloudBox.w && box.h === cloudBox.h) return;
    cloudBox = box;
    cloud.resize(c.width, c.height, window.devicePixelRatio || 1, box);
    Object.assign(canvas.style, { width: `${box.w}px`, height: `${box.h}px`, transform: `translate(${box.x}px, ${box.y}px)` });
  }

  function draw() {
    const c = cameraState(cam);
    placeCloud(c);
    cloud.render(c);
    const ratio = window.devicePixelRatio || 1;
    const now = options.clock();
    const look: SphereLook = { model, colors, camera: c, now, selected, hovered: marks.hovered, highlighted, alpha: (n) => nodeAlpha(n, now) };
    const list = sphereMarkers(model, c);
    const bar = options.topBar();
    const area = freeArea(c.width, c.height, bar ? elementRect(bar, host).y + elementRect(bar, host).h : 0, options.covers().map((e) => elementRect(e, host)));
    const labels = placeSphereLabels(ctx, look, list, area, filters.area);
    labelBoxes = labels.boxes;
    for (const layer of [ctx, ringCtx]) layer.setTransform(ratio, 0, 0, ratio, 0, 0);
    // With something in focus or selected, links and rings may cross the apps: one canvas draws
    // everything in its order.
    if (focusOf(look) || selected) {
      if (ringShows) ringCtx.clearRect(0, 0, c.width, c.height);
      ringShows = '';
      ctx.clearRect(0, 0, c.width, c.height);
      drawSphereOverlay(ctx, look, list, 'all');
      writeLabels(ctx, labels.lines, colors.bg);
      drawnBox = null;
      return;
    }
    const ringLines = labels.lines.filter((line) => onRing(line.node));
    const sphereLines = labels.lines.filter((line) => !onRing(line.node));
    drawRing(look, list, ringLines);
    const last = drawnBox ?? { x: 0, y: 0, w: c.width, h: c.height };
    ctx.clearRect(last.x, last.y, last.w, last.h);
    drawSphereOverlay(ctx, look, list, 'sphere');
    writeLabels(ctx, sphereLines, colors.bg);
    drawnBox = sphereLines.reduce((box, line) => union(box, grow(line.r, 3)), sphereBox(c, SPHERE_REACH));
  }

  /** Draws the ring's layer again when what it shows has changed. */
  function drawRing(look: SphereLook, list: ReturnType<typeof sphereMarkers>, lines: LabelLine[]) {
    const c = look.camera;
    const apps = list.filter((m) => onRing(m.node)).map((m) => [m.x, m.y, m.r, look.alpha(m.node), m.node.fresh && look.now - m.node.fresh < 8000 ? look.now : 0]);
    const shows = JSON.stringify([ringLook, c.zoom, c.panX, c.panY, apps, lines.map((line) => [line.text, line.x, line.y])]);
    if (shows === ringShows) return;
    ringShows = shows;
    ringCtx.clearRect(0, 0, c.width, c.height);
    drawSphereOverlay(ringCtx, look, list, 'ring');
    writeLabels(ringCtx, lines, look.colors.bg);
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
      ringLook++;
      if (selected) selected = model.byId.get(selected.id) ?? null;
      if (highlighted) highlighted = model.byId.get(highlighted.id) ?? null;
      marks.hovered = null;
      buildCloud();
      wake();
    },
    readColors() {
      colors = readMapColors(host, options.areaVars);
      ringLook++;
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
      ringLayer.remove();
      overlay.remove();
    },
  };

  faceLargestArea(cam, model);
  buildCloud();
  resize();
  wake();
  return handle;
}
