// The sphere's points on the graphics card: every memory (a dot and its halo) and the background
// points in one point cloud, drawn by three.js with our own shaders, which turn and project each
// point as the 2D overlay's camera does.
import * as THREE from 'three';
import { backgroundPoints, type Tint } from './background';
import { type CameraState, turnReach } from './camera';
import type { Rect } from './labels';
import { dotScale, type MapModel, type MapNode } from './model';
import { cssRgb, NoGraphics } from './view';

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
uniform vec2 origin;
uniform vec2 halfBox;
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
  // The canvas covers only the box round the sphere (origin, 2 × halfBox) of the view.
  gl_Position = vec4((screen.x - origin.x) / halfBox.x - 1.0, 1.0 - (screen.y - origin.y) / halfBox.y, 0.0, 1.0);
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

/** One point of the cloud: a background point (no node) or a memory's dot or halo. */
export interface CloudPoint {
  node: MapNode | null;
  tint: Tint | 'node';
  base: number;
  halo: boolean;
}

export interface SphereCloud {
  /** The points in the cloud's order, as the last `build` laid them out. */
  readonly points: readonly CloudPoint[];
  /** Lays out the cloud again for a model: its background and its memories. */
  build(model: MapModel): void;
  /** Colours every point with the CSS colour `tintOf` gives it. */
  paintTints(tintOf: (point: CloudPoint) => string): void;
  /** Gives every point the alpha `alphaOf` gives it. */
  paintAlphas(alphaOf: (point: CloudPoint) => number): void;
  /** How far the points and their sprites reach from the sphere's centre on the screen at zoom 1,
   * across and up or down, through a whole turn of the yaw at `pitch`. */
  reach(pitch: number): { x: number; y: number };
  /** Sizes the drawing buffer to `box`, the part of the view (of `width` × `height`) the canvas covers. */
  resize(width: number, height: number, ratio: number, box: Rect): void;
  render(camera: CameraState): void;
  dispose(): void;
}

// The shaders write their tint to the canvas as it is, so it stays in the page's own (sRGB)
// values: three's colour management would turn it linear and every dot would come out darker.
const rgb = (css: string) => {
  const [r, g, b] = cssRgb(css);
  return { r: r / 255, g: g / 255, b: b / 255 };
};

// The drawing buffer has no multisampling, depth or stencil: the points are drawn without depth
// testing, and in software WebGL (no GPU) a multisampled buffer took about a third of the
// processor time of each frame of the slow turn, for softer edges on one-pixel dust.
const CONTEXT: WebGLContextAttributes = { alpha: true, antialias: false, depth: false, stencil: false };

/** The cloud drawn on `canvas`; throws NoGraphics where the canvas gives no WebGL. */
export function createSphereCloud(canvas: HTMLCanvasElement): SphereCloud {
  const gl = (canvas.getContext('webgl2', CONTEXT) ?? canvas.getContext('webgl', CONTEXT)) as WebGLRenderingContext | null;
  if (!gl) throw new NoGraphics();
  // three.js draws with the context as it was made here: its own context options do not apply.
  const renderer = new THREE.WebGLRenderer({ canvas, context: gl });
  renderer.setClearColor(0x000000, 0);
  const scene = new THREE.Scene();
  const camera3 = new THREE.OrthographicCamera(-1, 1, 1, -1, 0, 1);
  const uniforms = {
    yaw: { value: 0 },
    pitch: { value: 0 },
    zoom: { value: 1 },
    centre: { value: new THREE.Vector2(0, 0) },
    halfView: { value: new THREE.Vector2(1, 1) },
    origin: { value: new THREE.Vector2(0, 0) },
    halfBox: { value: new THREE.Vector2(1, 1) },
    ratio: { value: window.devicePixelRatio || 1 },
  };
  const material = new THREE.ShaderMaterial({ vertexShader, fragmentShader, uniforms, transparent: true, depthTest: false, depthWrite: false });
  let cloud: THREE.Points | null = null;
  let points: CloudPoint[] = [];
  let reached = { pitch: Number.NaN, x: 0, y: 0 };

  return {
    get points() {
      return points;
    },
    build(model) {
      const scaleDots = dotScale(model.step);
      const bg = backgroundPoints(model);
      points = bg.map((b) => ({ node: null, tint: b.tint, base: b.alpha, halo: false }));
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
      reached = { pitch: Number.NaN, x: 0, y: 0 };
      cloud = new THREE.Points(geometry, material);
      cloud.frustumCulled = false;
      scene.add(cloud);
    },
    paintTints(tintOf) {
      if (!cloud) return;
      const tint = cloud.geometry.getAttribute('tint') as THREE.BufferAttribute;
      points.forEach((p, i) => {
        const c = rgb(tintOf(p));
        tint.setXYZ(i, c.r, c.g, c.b);
      });
      tint.needsUpdate = true;
    },
    paintAlphas(alphaOf) {
      if (!cloud) return;
      const alpha = cloud.geometry.getAttribute('alpha') as THREE.BufferAttribute;
      points.forEach((p, i) => alpha.setX(i, alphaOf(p)));
      alpha.needsUpdate = true;
    },
    reach(pitch) {
      if (cloud && reached.pitch !== pitch) {
        const position = cloud.geometry.getAttribute('position') as THREE.BufferAttribute;
        const size = cloud.geometry.getAttribute('size') as THREE.BufferAttribute;
        reached = { pitch, x: 0, y: 0 };
        // A sprite reaches about its size beyond its point (half its width, which is at most twice
        // the size at zoom 1); the view's margin round the box takes the rest.
        for (let i = 0; i < position.count; i++) {
          const r = turnReach([position.getX(i), position.getY(i), position.getZ(i)], pitch);
          reached.x = Math.max(reached.x, r.x + size.getX(i));
          reached.y = Math.max(reached.y, r.y + size.getX(i));
        }
      }
      return { x: reached.x, y: reached.y };
    },
    resize(width, height, ratio, box) {
      renderer.setPixelRatio(ratio);
      renderer.setSize(box.w, box.h, false);
      uniforms.halfView.value.set(width / 2, height / 2);
      uniforms.origin.value.set(box.x, box.y);
      uniforms.halfBox.value.set(box.w / 2, box.h / 2);
      uniforms.ratio.value = ratio;
    },
    render(c) {
      uniforms.yaw.value = c.yaw;
      uniforms.pitch.value = c.pitch;
      uniforms.zoom.value = c.zoom;
      uniforms.centre.value.set(c.panX, c.panY);
      renderer.render(scene, camera3);
    },
    dispose() {
      cloud?.geometry.dispose();
      material.dispose();
      renderer.dispose();
    },
  };
}
