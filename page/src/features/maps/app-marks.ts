// What an app marker on the sphere shows inside its circle: an outside app's mark (its letters in
// its colour, the page's stand-in for a logo, on white), else a line icon for a recording, a web
// page or a file.
import { appId, appOf } from '../../api/catalogue';

export type LineIcon = 'recording' | 'web' | 'file';

/** The line icon of an app of the product's own, or null for an outside app that has a mark. */
export function lineIcon(app: string): LineIcon | null {
  const id = appId(app);
  if (appOf(id).kind !== 'self') return null;
  return id === 'rec' ? 'recording' : id === 'web' ? 'web' : 'file';
}

/** Whether the marker's circle is white (it shows a mark) rather than the card colour. */
export const showsMark = (app: string) => lineIcon(app) === null;

/** Draws the app's mark or line icon centred at (x, y), `size` across. */
export function drawAppMark(ctx: CanvasRenderingContext2D, app: string, x: number, y: number, size: number, lineColor: string) {
  const icon = lineIcon(app);
  const h = size / 2;
  ctx.save();
  if (!icon) {
    const { mark, colour } = appOf(app);
    ctx.fillStyle = colour;
    ctx.font = `700 ${Math.round(size * (mark.length > 2 ? 0.42 : 0.55))}px sans-serif`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(mark, x, y + 0.5);
    ctx.restore();
    return;
  }
  ctx.strokeStyle = lineColor;
  ctx.fillStyle = lineColor;
  ctx.lineWidth = Math.max(1, size / 12);
  ctx.lineJoin = 'round';
  ctx.beginPath();
  if (icon === 'recording') {
    // A microphone: a rounded capsule, its cradle and stand.
    const w = h * 0.42;
    ctx.roundRect(x - w, y - h, 2 * w, h * 1.15, w);
    ctx.moveTo(x - h * 0.7, y - h * 0.05);
    ctx.arc(x, y - h * 0.05, h * 0.7, Math.PI, 0, true);
    ctx.moveTo(x, y + h * 0.65);
    ctx.lineTo(x, y + h);
  } else if (icon === 'web') {
    ctx.arc(x, y, h, 0, 2 * Math.PI);
    ctx.moveTo(x - h, y);
    ctx.lineTo(x + h, y);
    ctx.ellipse(x, y, h * 0.45, h, 0, 0, 2 * Math.PI);
  } else {
    // A page with its corner folded.
    const w = h * 0.75;
    const fold = h * 0.4;
    ctx.moveTo(x - w, y - h);
    ctx.lineTo(x + w - fold, y - h);
    ctx.lineTo(x + w, y - h + fold);
    ctx.lineTo(x + w, y + h);
    ctx.lineTo(x - w, y + h);
    ctx.closePath();
    ctx.moveTo(x + w - fold, y - h);
    ctx.lineTo(x + w - fold, y - h + fold);
    ctx.lineTo(x + w, y - h + fold);
  }
  ctx.stroke();
  ctx.restore();
}
