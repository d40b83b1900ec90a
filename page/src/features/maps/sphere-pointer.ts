// The pointer on the sphere: a drag turns it (or pans when zoomed in, or with Shift), two fingers
// pinch, the wheel zooms, a click selects, a double click opens, and app and add nodes say what
// they are beside the pointer.
import { countPhrase } from '../../kit/format';
import { type SphereCamera, zoomAround } from './camera';
import type { MapNode } from './model';
import { makeTip } from './tip';

/** What the pointer changes in the sphere's view beside its camera. */
export interface PointerMarks {
  /** Someone moved the sphere: the slow turn stops for good. */
  touched: boolean;
  /** The camera shows the whole ring, and keeps it shown when the stage resizes. */
  fitted: boolean;
  dragging: boolean;
  hovered: MapNode | null;
}

export interface PointerParts {
  host: HTMLElement;
  overlay: HTMLCanvasElement;
  cam: SphereCamera;
  marks: PointerMarks;
  /** The thing under a point of the overlay. */
  under(at: { x: number; y: number }): MapNode | null;
  /** Asks for frames: something moved. */
  wake(): void;
  /** A click chose a thing, or nothing. */
  choose(n: MapNode | null): void;
  open(n: MapNode): void;
}

/** Follows the pointer over the overlay; gives the function that takes the tip away. */
export function followSpherePointer(parts: PointerParts): () => void {
  const { host, overlay, cam, marks, wake } = parts;
  let press: { x: number; y: number; moved: boolean; shift: boolean } | null = null;
  const fingers = new Map<number, { x: number; y: number }>();
  let pinch: { distance: number } | null = null;
  const tip = makeTip(host);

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
  const zoomTo = (factor: number, at: { x: number; y: number }) => {
    zoomAround(cam, factor, at);
    wake();
  };
  const twoFingers = () => {
    const [a, b] = [...fingers.values()];
    return a && b ? { distance: Math.hypot(a.x - b.x, a.y - b.y), mid: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 } } : null;
  };
  const liftFinger = (e: PointerEvent) => {
    fingers.delete(e.pointerId);
    if (fingers.size < 2) pinch = null;
  };

  overlay.addEventListener('pointerdown', (e) => {
    marks.touched = true;
    press = { ...local(e), moved: false, shift: e.shiftKey };
    fingers.set(e.pointerId, local(e));
    overlay.setPointerCapture?.(e.pointerId);
  });
  overlay.addEventListener('pointermove', (e) => {
    if (fingers.has(e.pointerId)) fingers.set(e.pointerId, local(e));
    const two = fingers.size === 2 ? twoFingers() : null;
    if (two) {
      // Two fingers zoom around their midpoint and neither turn nor select.
      if (press) press.moved = true;
      marks.fitted = false;
      if (pinch && pinch.distance > 0 && two.distance > 0) zoomTo(two.distance / pinch.distance, two.mid);
      pinch = { distance: two.distance };
      return;
    }
    if (press) {
      const p = local(e);
      const dx = p.x - press.x;
      const dy = p.y - press.y;
      if (!press.moved && Math.abs(dx) + Math.abs(dy) <= 4) return;
      press.moved = true;
      marks.dragging = true;
      marks.fitted = false;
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
    const n = parts.under(local(e));
    showTip(n, local(e));
    if (n !== marks.hovered) {
      marks.hovered = n;
      overlay.style.cursor = n ? 'pointer' : '';
      wake();
    }
  });
  overlay.addEventListener('pointerup', (e) => {
    liftFinger(e);
    marks.dragging = false;
    wake();
  });
  overlay.addEventListener('pointercancel', liftFinger);
  overlay.addEventListener('click', (e) => {
    const wasDrag = press?.moved;
    press = null;
    if (wasDrag) return;
    parts.choose(parts.under(local(e)));
  });
  overlay.addEventListener('dblclick', (e) => {
    const n = parts.under(local(e));
    if (n) parts.open(n);
  });
  overlay.addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      marks.touched = true;
      marks.fitted = false;
      const unit = e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? 400 : 1;
      const factor = Math.exp(-e.deltaY * unit * (e.ctrlKey ? 0.01 : 0.0025));
      zoomTo(factor, local(e));
    },
    { passive: false },
  );
  overlay.addEventListener('pointerleave', () => {
    press = null;
    marks.dragging = false;
    tip.hide();
    if (marks.hovered) {
      marks.hovered = null;
      wake();
    }
  });
  return () => tip.remove();
}
