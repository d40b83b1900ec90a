// The sphere: every memory and background point in one point cloud drawn by three.js with our own
// shaders, and a 2D canvas on top for the ring, markers, the selection ring and the labels.
import * as THREE from 'three';
import { appOf } from '../../api/catalogue';
import { countPhrase } from '../../kit/format';
import { drawAppMark, showsMark } from './app-marks';
import { backgroundPoints, type Tint } from './background';
import { type CameraState, fitZoom, project, type Spring, spring, stepSpring } from './camera';
import { candidates, cutText, freeArea, Placer, placeProjectLabel } from './labels';
import { dotScale, jitter, type MapModel, type MapNode, normalise, offset, RADIUS, RING_RADIUS, scale } from './model';
import { arriveMemories, arriveSource, type Filters, filtersForFlight, hitTest, type Marker } from './view-state';
import { makeTip } from './tip';
import { cssRgb, elementRect, type MapColors, type MapViewHandle, NoGraphics, onThemeChange, readMapColors, type ViewOptions } from './view';

const SHAPES = { dust: 0, circle: 1, diamond: 2, square: 3, triangle: 4, ring: 5, halo: 6 } as const;
const kindShape: Record<string, number> = { decision: SHAPES.diamond, status: SHAPES.square, preference: SHAPES.triangle, lesson: SHAPES.ring };

const vertexShader = /* glsl */ `
attribute vec3 tint;
attribute float size;
attribute float alpha;
attribute float shape;
uniform float yaw;
uniform float pitch;
uniform float zoom;
uniform vec2 centre;
uniform vec2 halfView;
uniform float ratio;
varying vec3 vTint;
varying float vAlpha;
varying float vShape;
void main() {
  vec3 p = position;
  float x1 = p.x * cos(yaw) + p.z * sin(yaw);
  float z1 = -p.x * sin(yaw) + p.z * cos(yaw);
  float y2 = p.y * cos(pitch) - z1 * sin(pitch);
  float z2 = p.y * sin(pitch) + z1 * cos(pitch);
  float f = 1000.0 / (1000.0 - z2);
  vec2 screen = (vec2(x1 * f, -y2 * f) - centre) * zoom + halfView;
  float depth = z2 / 230.0;
  float front = (depth + 1.0) / 2.0;
  float a;
  float s;
  if (shape < 0.5) {
    a = alpha * (0.12 + 0.88 * front);
    s = size * (0.7 + 0.6 * front) * zoom / max(zoom, 0.6);
  } else {
    a = alpha * (0.2 + 0.8 * front) * (0.35 + 0.65 * smoothstep(-0.30, -0.10, depth));
    s = size * 2.0 * zoom * (zoom > 1.0 ? pow(zoom, -0.6) : 1.0);
  }
  gl_PointSize = max(s, 1.0) * ratio;
  gl_Position = vec4(screen.x / halfView.x - 1.0, 1.0 - screen.y / halfView.y, 0.0, 1.0);
  vTint = tint;
  vAlpha = a;
  vShape = shape;
}`;

const fragmentShader = /* glsl */ `
varying vec3 vTint;
varying float vAlpha;
varying float vShape;
void main() {
  vec2 c = gl_PointCoord * 2.0 - 1.0;
  c.y = -c.y;
  float d = length(c);
  int s = int(vShape + 0.5);
  bool inside = s == 0
    || (s == 1 && d <= 0.9)
    || (s == 2 && abs(c.x) + abs(c.y) <= 1.0)
    || (s == 3 && max(abs(c.x), abs(c.y)) <= 0.85)
    || (s == 4 && c.y <= 0.8 && abs(c.x) <= (c.y + 1.05) / 1.85)
    || (s == 5 && d >= 0.62 && d <= 0.92)
    || (s == 6 && d <= 1.0);
  if (!inside) discard;
  gl_FragColor = vec4(vTint, vAlpha);
}`;

interface Point {
  node: MapNode | null;
  tint: Tint | 'node';
  base: number;
  halo: boolean;
}

/** The slow turn before the first touch, in radians a second. */
const TURN_RATE = 0.08;
/** The longest stretch one frame of the turn makes up for: after a longer wait the turn goes on
 * from where it was instead of jumping. */
const LONGEST_TURN_STEP = 0.25;

const reducedMotion = () => window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;

export function createOverview(host: HTMLElement, options: ViewOptions): MapViewHandle {
  const canvas = document.createElement('canvas');
  canvas.className = 'map-gl';
  const gl = (canvas.getContext('webgl2') ?? canvas.getContext('webgl')) as WebGLRenderingContext | null;
  if (!gl) throw new NoGraphics();
  const overlay = document.createElement('canvas');
  overlay.className = 'map-overlay';
  host.append(canvas, overlay);
  const ctx = overlay.getContext('2d')!;

  const renderer = new THREE.WebGLRenderer({ canvas, context: gl, alpha: true, antialias: false, premultipliedAlpha: false });
  renderer.setClearColor(0x000000, 0);
  const scene = new THREE.Scene();
  const camera3 = new THREE.OrthographicCamera(-1, 1, 1, -1, 0, 1);
  const uniforms = {
    yaw: { value: 0 },
    pitch: { value: 0 },
    zoom: { value: 1 },
    centre: { value: new THREE.Vector2(0, 0) },
    halfView: { value: new THREE.Vector2(1, 1) },
    ratio: { value: window.devicePixelRatio || 1 },
  };
  const material = new THREE.ShaderMaterial({ vertexShader, fragmentShader, uniforms, transparent: true, depthTest: false, depthWrite: false });
  let cloud: THREE.Points | null = null;

  let model = options.model;
  let colors: MapColors = readMapColors(host, options.areaVars);
  let points: Point[] = [];
  const filters: Filters = { area: null, kind: null, cutoff: 0 };
  let selected: MapNode | null = null;
  let highlighted: MapNode | null = null;
  let hovered: MapNode | null = null;
  let touched = false;
  let fitted = true;
  let dragging = false;
  let newApps = 0;

  const cam = {
    yaw: spring(0.5, 0.0005),
    pitch: spring(0.22, 0.0005),
    zoom: spring(1, 0.0005),
    panX: spring(0, 0.05),
    panY: spring(8, 0.05),
  };
  const springs: Spring[] = Object.values(cam);
  let width = 1;
  let height = 1;
  const state = (): CameraState => ({
    yaw: cam.yaw.value,
    pitch: cam.pitch.value,
    zoom: cam.zoom.value,
    panX: cam.panX.value,
    panY: cam.panY.value,
    width,
    height,
  });

  // The shaders write their tint to the canvas as it is, so it stays in the page's own (sRGB)
  // values: three's colour management would turn it linear and every dot would come out darker.
  const rgb = (css: string) => {
    const [r, g, b] = cssRgb(css);
    return { r: r / 255, g: g / 255, b: b / 255 };
  };
  const tintOf = (p: Point): string => {
    if (p.tint === 'node') return (p.node?.area && colors.areas[p.node.area]) || colors.text3;
    if (typeof p.tint === 'object') return colors.areas[p.tint.area] ?? colors.text3;
    return { dust: colors.text3, orbit: colors.text3, core: colors.text, accent: colors.accent }[p.tint];
  };

  function faceLargestArea() {
    const counts = model.areas.map((slug) => model.nodes.filter((n) => n.kind === 'memory' && n.area === slug).length);
    const i = counts.indexOf(Math.max(...counts, 0));
    const area = model.byId.get(`a:${model.areas[i] ?? ''}`);
    if (area?.p3) cam.yaw.value = cam.yaw.target = Math.atan2(-area.p3[0], area.p3[2]) + 0.35;
  }

  function buildCloud() {
    const scaleDots = dotScale(model.step);
    points = backgroundPoints(model).map((b) => ({ node: null, tint: b.tint, base: b.alpha, halo: false }));
    const bg = backgroundPoints(model);
    const memories = model.nodes.filter((n) => n.kind === 'memory' && n.p3);
    const count = bg.length + memories.length * 2;
    const position = new Float32Array(count * 3);
    const size = new Float32Array(count);
    const shape = new Float32Array(count);
    bg.forEach((b, i) => {
      position.set(b.p, i * 3);
      size[i] = b.size;
      shape[i] = SHAPES.dust;
    });
    memories.forEach((m, j) => {
      const dotSize = (m.mkind === 'decision' ? 4.6 : 3.8) * scaleDots;
      for (const halo of [true, false]) {
        const i = bg.length + j * 2 + (halo ? 0 : 1);
        position.set(m.p3!, i * 3);
        size[i] = halo ? dotSize * 2.2 : dotSize;
        shape[i] = halo ? SHAPES.halo : (kindShape[m.mkind ?? ''] ?? SHAPES.circle);
        points.push({ node: m, tint: 'node', base: halo ? 0.25 : 1, halo });
      }
    });
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(position, 3));
    geometry.setAttribute('tint', new THREE.BufferAttribute(new Float32Array(count * 3), 3));
    geometry.setAttribute('size', new THREE.BufferAttribute(size, 1));
    geometry.setAttribute('alpha', new THREE.BufferAttribute(new Float32Array(count), 1));
    geometry.setAttribute('shape', new THREE.BufferAttribute(shape, 1));
    if (cloud) {
      scene.remove(cloud);
      cloud.geometry.dispose();
    }
    cloud = new THREE.Points(geometry, material);
    cloud.frustumCulled = false;
    scene.add(cloud);
    paintTints();
    paintAlphas();
  }

  function paintTints() {
    if (!cloud) return;
    const tint = cloud.geometry.getAttribute('tint') as THREE.BufferAttribute;
    points.forEach((p, i) => {
      const c = rgb(tintOf(p));
      tint.setXYZ(i, c.r, c.g, c.b);
    });
    tint.needsUpdate = true;
  }

  const focus = () => hovered ?? highlighted;
  function nodeAlpha(n: MapNode, now: number): number {
    let a = 1;
    if (filters.area && n.area !== filters.area) a *= 0.1;
    if (filters.kind && n.kind === 'memory' && n.mkind !== filters.kind) a *= 0.1;
    const f = focus();
    if (f && n !== f && !f.adj.includes(n)) a *= 0.16;
    if (n.fresh) a *= Math.min(1, (now - n.fresh) / 900);
    return a;
  }

  /** Alphas change only with filters, hover, highlight and fresh things; answers whether any fade runs. */
  function paintAlphas(): boolean {
    if (!cloud) return false;
    const now = options.clock();
    const alpha = cloud.geometry.getAttribute('alpha') as THREE.BufferAttribute;
    let fading = false;
    points.forEach((p, i) => {
      if (p.node) {
        if (p.node.fresh && now - p.node.fresh < 900) fading = true;
        alpha.setX(i, p.base * nodeAlpha(p.node, now));
        return;
      }
      const coloured = typeof p.tint === 'object';
      let a = p.base * (colors.dark || coloured ? 0.6 : 0.45);
      if (hovered?.kind === 'app') a *= 0.45;
      if (filters.area && !(coloured && (p.tint as { area: string }).area === filters.area) && p.tint !== 'core') a *= 0.35;
      alpha.setX(i, a);
    });
    alpha.needsUpdate = true;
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
    const turning = !touched && !snap && !hovered && !selected && !highlighted && !dragging && !shaded();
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
    width = Math.max(1, r.width);
    height = Math.max(1, r.height);
    const ratio = window.devicePixelRatio || 1;
    renderer.setPixelRatio(ratio);
    renderer.setSize(width, height, false);
    overlay.width = Math.round(width * ratio);
    overlay.height = Math.round(height * ratio);
    uniforms.halfView.value.set(width / 2, height / 2);
    uniforms.ratio.value = ratio;
    if (fitted) fitNow(true);
    draw();
    // The first size starts the turn; later ones let a still map settle again.
    wake();
  }

  function fitNow(snapTo: boolean) {
    cam.zoom.target = fitZoom(width, height);
    cam.panX.target = 0;
    cam.panY.target = 8;
    fitted = true;
    if (snapTo) for (const s of [cam.zoom, cam.panX, cam.panY]) stepSpring(s, 0, true);
  }

  function aim(target: MapNode, zoomIn: boolean) {
    touched = true;
    fitted = false;
    const p = target.p3;
    if (!p) return;
    const wanted = Math.atan2(-p[0], p[2]);
    const turn = Math.atan2(Math.sin(wanted - cam.yaw.value), Math.cos(wanted - cam.yaw.value));
    cam.yaw.target = cam.yaw.value + turn;
    const flat = Math.hypot(p[0], p[2]);
    cam.pitch.target = Math.max(-1.1, Math.min(1.1, Math.atan2(p[1], flat)));
    if (zoomIn) {
      const t = target.kind === 'project' ? target.spread * RADIUS + 24 : 60;
      const zoom = Math.max(1.3 * fitZoom(width, height), Math.min(3, (0.17 * Math.min(width, height)) / t));
      cam.zoom.target = zoom;
      if (width > 700) {
        cam.panX.target = 170 / zoom;
        cam.panY.target = 0;
      } else {
        cam.panX.target = 0;
        cam.panY.target = (0.2 * height) / zoom;
      }
    }
    wake();
  }

  function markers(c: CameraState): Marker[] {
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

  /** Each project's patch: a ring of 32 points around it, projected each frame. */
  function drawPatches(c: CameraState, now: number) {
    for (const n of model.nodes) {
      if (n.kind !== 'project' || !n.p3) continue;
      const centre = normalise(n.p3);
      const front = project(n.p3, c);
      const fade = (0.2 + 0.8 * ((front.depth + 1) / 2)) * (0.35 + 0.65 * Math.max(0, Math.min(1, (front.depth + 0.3) / 0.2)));
      const alpha = nodeAlpha(n, now) * fade;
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

  let labelBoxes: { node: MapNode; r: { x: number; y: number; w: number; h: number } }[] = [];
  function draw() {
    const c = state();
    uniforms.yaw.value = c.yaw;
    uniforms.pitch.value = c.pitch;
    uniforms.zoom.value = c.zoom;
    uniforms.centre.value.set(c.panX, c.panY);
    renderer.render(scene, camera3);
    const ratio = window.devicePixelRatio || 1;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, width, height);
    ctx.strokeStyle = colors.lineStrong;
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.arc((0 - c.panX) * c.zoom + width / 2, (0 - c.panY) * c.zoom + height / 2, RING_RADIUS * c.zoom, 0, 2 * Math.PI);
    ctx.stroke();
    const list = markers(c);
    const now = options.clock();
    drawPatches(c, now);
    const f = focus() ?? selected;
    if (f) {
      const from = f.p3 ? project(f.p3, c) : null;
      for (const other of f.adj) {
        const to = other.p3 ? project(other.p3, c) : null;
        const a = Math.max(Math.min(nodeAlpha(f, now), nodeAlpha(other, now)), 0.55);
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
    for (const m of list) {
      if (m.node.kind === 'memory') continue;
      const front = (m.depth + 1) / 2;
      const fade = m.node.kind === 'area' ? (0.2 + 0.8 * front) * (0.35 + 0.65 * Math.max(0, Math.min(1, (m.depth + 0.3) / 0.2))) : 1;
      ctx.globalAlpha = nodeAlpha(m.node, now) * fade;
      ctx.beginPath();
      ctx.arc(m.x, m.y, m.r, 0, 2 * Math.PI);
      if (m.node.kind === 'area') {
        ctx.fillStyle = colors.areas[m.node.area ?? ''] ?? colors.text3;
        ctx.fill();
        ctx.strokeStyle = colors.surface;
        ctx.stroke();
      } else {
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
    }
    ctx.globalAlpha = 1;
    const chosen = selected && list.find((m) => m.node === selected);
    if (chosen && selected?.kind !== 'project') {
      ctx.strokeStyle = colors.text;
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.arc(chosen.x, chosen.y, chosen.r + 4, 0, 2 * Math.PI);
      ctx.stroke();
    }
    drawLabels(c, list);
  }

  function drawLabels(c: CameraState, list: Marker[]) {
    const bar = options.topBar();
    const area = freeArea(width, height, bar ? elementRect(bar, host).y + elementRect(bar, host).h : 0, options.covers().map((e) => elementRect(e, host)));
    const placer = new Placer(area);
    const now = options.clock();
    for (const m of list) if (nodeAlpha(m.node, now) >= (m.node.kind === 'memory' ? 0.2 : 0.3) && m.depth > -0.2) placer.addDot(m.node.id, { x: m.x - m.r, y: m.y - m.r, w: 2 * m.r, h: 2 * m.r });
    const projects = model.nodes
      .filter((n) => n.kind === 'project' && n.p3)
      .map((n) => ({ n, p: project(n.p3!, c) }))
      .filter((x) => x.p.depth > -0.2);
    for (const { n, p } of projects) {
      const r = n.spread * RADIUS * c.zoom;
      placer.addPatch(n.id, { x: p.x - r, y: p.y - r, w: 2 * r, h: 2 * r });
    }
    labelBoxes = [];
    const emphasised = (n: MapNode) => n === selected || n === hovered || n === highlighted;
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
      if (filters.area && n.area !== filters.area) continue;
      const m = list.find((x) => x.node === n);
      if (n.kind === 'project') {
        const p = project(n.p3!, c);
        if (nodeAlpha(n, now) < (p.depth > 0 ? 0.5 : 0.4)) continue;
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
          emphasised: emphasised(n),
          highlighted: n === highlighted,
          viewWidth: width,
        });
        if (!placed) continue;
        labelBoxes.push({ node: n, r: placed.rect });
        write(name, placed.rect.x + 2, placed.rect.y + 1, '600 13px sans-serif', colors.text);
        if (placed.lines === 2) write(second, placed.rect.x + 2, placed.rect.y + 17, '500 11.5px sans-serif', colors.text2);
        continue;
      }
      if (!m) continue;
      if (n.kind === 'memory' && !(n === selected || n === hovered)) continue;
      if (n.kind === 'area' && (m.depth < -0.15 || nodeAlpha(n, now) < 0.7)) continue;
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
  }

  // Pointer: drag turns (or pans when zoomed in), two fingers pinch, the wheel zooms, a click selects.
  let press: { x: number; y: number; moved: boolean; shift: boolean } | null = null;
  const fingers = new Map<number, { x: number; y: number }>();
  let pinch: { distance: number } | null = null;
  const tip = makeTip(host);
  /** App and add nodes say what they are beside the pointer. */
  function showTip(n: MapNode | null, at: { x: number; y: number }) {
    if (n?.kind === 'add') tip.show('Add to your cortel', 'Upload a document, paste a link or connect an app', at.x, at.y);
    else if (n?.kind === 'app') {
      const saved = n.adj.filter((m) => m.kind === 'memory').length;
      tip.show(n.label, n.note ?? `${countPhrase(saved, 'thing')} saved from here`, at.x, at.y);
    } else tip.hide();
  }
  const local = (e: MouseEvent) => {
    const r = overlay.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };
  const under = (e: MouseEvent) => {
    const { x, y } = local(e);
    const c = state();
    const patches = model.nodes
      .filter((n) => n.kind === 'project' && n.p3)
      .map((n) => ({ n, p: project(n.p3!, c) }))
      .filter((x) => x.p.depth > -0.2)
      .map(({ n, p }) => ({ node: n, x: p.x, y: p.y, r: n.spread * RADIUS * c.zoom }));
    return hitTest(x, y, markers(c), filters.area, labelBoxes, patches);
  };
  overlay.addEventListener('pointerdown', (e) => {
    touched = true;
    press = { ...local(e), moved: false, shift: e.shiftKey };
    fingers.set(e.pointerId, local(e));
    overlay.setPointerCapture?.(e.pointerId);
  });
  const twoFingers = () => {
    const [a, b] = [...fingers.values()];
    return a && b ? { distance: Math.hypot(a.x - b.x, a.y - b.y), mid: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 } } : null;
  };
  const liftFinger = (e: PointerEvent) => {
    fingers.delete(e.pointerId);
    if (fingers.size < 2) pinch = null;
  };
  overlay.addEventListener('pointermove', (e) => {
    if (fingers.has(e.pointerId)) fingers.set(e.pointerId, local(e));
    const two = fingers.size === 2 ? twoFingers() : null;
    if (two) {
      // Two fingers zoom around their midpoint and neither turn nor select.
      if (press) press.moved = true;
      fitted = false;
      if (pinch && pinch.distance > 0 && two.distance > 0) zoomAround(two.distance / pinch.distance, two.mid);
      pinch = { distance: two.distance };
      return;
    }
    if (press) {
      const p = local(e);
      const dx = p.x - press.x;
      const dy = p.y - press.y;
      if (!press.moved && Math.abs(dx) + Math.abs(dy) <= 4) return;
      press.moved = true;
      dragging = true;
      fitted = false;
      const pan = (cam.zoom.value > 1.5) !== press.shift;
      if (pan) {
        cam.panX.target = cam.panX.value -= dx / cam.zoom.value;
        cam.panY.target = cam.panY.value -= dy / cam.zoom.value;
      } else {
        cam.yaw.target = cam.yaw.value += dx * 0.006;
        cam.pitch.target = cam.pitch.value = Math.max(-1.1, Math.min(1.1, cam.pitch.value + dy * 0.004));
      }
      press.x = p.x;
      press.y = p.y;
      wake();
      return;
    }
    const n = under(e);
    showTip(n, local(e));
    if (n !== hovered) {
      hovered = n;
      overlay.style.cursor = n ? 'pointer' : '';
      wake();
    }
  });
  overlay.addEventListener('pointerup', (e) => {
    liftFinger(e);
    dragging = false;
    wake();
  });
  overlay.addEventListener('pointercancel', liftFinger);
  overlay.addEventListener('click', (e) => {
    const wasDrag = press?.moved;
    press = null;
    if (wasDrag) return;
    const n = under(e);
    handle.select(n);
    options.onSelect(n);
  });
  overlay.addEventListener('dblclick', (e) => {
    const n = under(e);
    if (n) options.onOpen(n);
  });
  overlay.addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      touched = true;
      fitted = false;
      const unit = e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? 400 : 1;
      const factor = Math.exp(-e.deltaY * unit * (e.ctrlKey ? 0.01 : 0.0025));
      zoomAround(factor, local(e));
    },
    { passive: false },
  );
  overlay.addEventListener('pointerleave', () => {
    press = null;
    dragging = false;
    tip.hide();
    if (hovered) {
      hovered = null;
      wake();
    }
  });

  function zoomAround(factor: number, at?: { x: number; y: number }) {
    const before = cam.zoom.target;
    const after = Math.max(0.25, Math.min(6, before * factor));
    if (at) {
      const gx = (at.x - width / 2) / before + cam.panX.target;
      const gy = (at.y - height / 2) / before + cam.panY.target;
      cam.panX.target = gx - (at.x - width / 2) / after;
      cam.panY.target = gy - (at.y - height / 2) / after;
    }
    cam.zoom.target = after;
    const limit = 1.2 * RING_RADIUS;
    const pan = Math.hypot(cam.panX.target, cam.panY.target);
    if (pan > limit) {
      cam.panX.target *= limit / pan;
      cam.panY.target *= limit / pan;
    }
    wake();
  }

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
      hovered = null;
      buildCloud();
      wake();
    },
    readColors() {
      colors = readMapColors(host, options.areaVars);
      paintTints();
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
      touched = true;
      fitted = false;
      zoomAround(factor);
    },
    fit() {
      touched = true;
      if (selected?.kind === 'project') aim(selected, true);
      else fitNow(false);
      wake();
    },
    destroy() {
      cancelAnimationFrame(frame);
      clearTimeout(later);
      tip.remove();
      resizer.disconnect();
      coverWatch.disconnect();
      shading.disconnect();
      stopTheme();
      document.removeEventListener('visibilitychange', visible);
      cloud?.geometry.dispose();
      material.dispose();
      renderer.dispose();
      canvas.remove();
      overlay.remove();
    },
  };

  faceLargestArea();
  buildCloud();
  resize();
  wake();
  return handle;
}
