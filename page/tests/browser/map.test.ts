// The map in the page as the app ships it, in Debian's Chromium with software WebGL, against the
// loopback service holding a small cortel: each view draws, the sphere's memories go in one draw
// call, frames stop once the camera settles, keyboard stepping speaks, the selected thing gets its
// card, the replay runs on the page's clock, and a browser with no WebGL gets the sentence instead
// of a map.
import { describe, expect, test } from 'vitest';
import { eventually, useAppPage } from './app-page';
import { WEBGL_FLAGS } from './harness';
import { id, NOW, sampleCortel, waiting } from './fixtures/cortel';
import { fitZoom } from '../../src/features/maps/camera';

const app = useAppPage(
  'map',
  async (context) => {
    // Counts draw calls and animation frames, and lets a test take WebGL away before the page loads.
    await context.addInitScript(() => {
      const w = window as unknown as { __draws: number[]; __calls: number; __frames: number };
      w.__draws = [];
      w.__calls = 0;
      w.__frames = 0;
      for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
        const draw = proto.drawArrays;
        proto.drawArrays = function (mode: number, first: number, count: number) {
          w.__draws.push(count);
          return draw.call(this, mode, first, count);
        };
        const elements = proto.drawElements;
        proto.drawElements = function (...args: Parameters<typeof elements>) {
          w.__calls++;
          return elements.apply(this, args);
        };
      }
      const instanced = WebGL2RenderingContext.prototype.drawArraysInstanced;
      WebGL2RenderingContext.prototype.drawArraysInstanced = function (...args: Parameters<typeof instanced>) {
        w.__calls++;
        return instanced.apply(this, args);
      };
      const raf = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) => {
        w.__frames++;
        return raf(callback);
      };
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
        if (sessionStorage.getItem('no-gl') && kind.startsWith('webgl')) return null;
        return (getContext as (...a: unknown[]) => unknown).call(this, kind, ...rest);
      } as typeof getContext;
    });
  },
  { flags: WEBGL_FLAGS },
);
const { page, steer, openSignedIn, screenshot } = app;

async function withCortel(extra: Record<string, unknown> = {}) {
  const c = sampleCortel();
  await steer('clock', { now: NOW });
  await steer('content', { set: { areas: [c.work, c.home], projects: [c.launch, c.office], memories: c.memories, ...extra } });
  return c;
}

const stage = () => page.locator('.map-stage');

/** Waits until the page stops asking for frames: the sphere has stopped turning and its springs settled. */
async function untilStill() {
  const frames = () => page.evaluate(() => (window as unknown as { __frames: number }).__frames);
  let before = -1;
  await eventually(async () => {
    const now = await frames();
    const still = now === before;
    before = now;
    await page.waitForTimeout(400);
    return still;
  }).toBe(true);
}

/** The tip's text (bold name and line run together), or null while it is hidden. */
const tipText = () => page.locator('.map-tip').evaluate((tip) => ((tip as HTMLElement).hidden ? null : tip.textContent));

/** The tip stands 14 px right of and below the pointer, but at least 270 px from the stage's right edge. */
async function expectTipBeside(pointer: { x: number; y: number }) {
  const [tip, host] = await Promise.all([page.locator('.map-tip').boundingBox(), stage().boundingBox()]);
  const left = tip!.x - host!.x;
  const top = tip!.y - host!.y;
  const [x, y] = [pointer.x - host!.x, pointer.y - host!.y];
  // Within a pixel: the page has the pointer at whole pixels.
  expect(Math.abs(left - Math.min(x + 14, host!.width - 270))).toBeLessThanOrEqual(1);
  expect(Math.abs(top - (y + 14))).toBeLessThanOrEqual(1);
}

describe('map', () => {
  test.each([
    ['sphere', '#/map'],
    ['areas', '#/map?view=areas'],
    ['timeline', '#/map?view=timeline'],
  ])('the %s view draws', async (name, hash) => {
    await withCortel();
    await openSignedIn(hash);
    await eventually(() => stage().locator('canvas').count()).toBeGreaterThan(0);
    expect(await page.getByText('The map can’t be drawn here').count()).toBe(0);
    const calls = () =>
      page.evaluate(() => ((w) => w.__draws.length + w.__calls)(window as unknown as { __draws: number[]; __calls: number }));
    await eventually(calls).toBeGreaterThan(0);
    await screenshot(`map-${name}`);
  });

  test('in a narrow column the foot line wraps beside the zoom buttons and counts what To check counts', async () => {
    const w = waiting(sampleCortel());
    await withCortel(w);
    // As the To check badge counts: each item, each removed file, each undecided item of a group.
    const count = w.review.length + w.removedFiles.length + w.groups.reduce((sum, group) => sum + group.items.length, 0);
    await page.setViewportSize({ width: 760, height: 800 });
    try {
      await openSignedIn('#/map?view=timeline');
      const foot = page.locator('.map-foot');
      await foot.waitFor();
      await eventually(() => foot.textContent()).toContain(` · ${count} waiting in To check`);
      const [line, zoom, replay] = await Promise.all([foot.boundingBox(), page.locator('.map-zoom').boundingBox(), page.locator('.map-replay').boundingBox()]);
      expect(line!.x + line!.width).toBeLessThanOrEqual(zoom!.x);
      expect(replay!.y + replay!.height).toBeLessThanOrEqual(Math.min(line!.y, zoom!.y));
    } finally {
      await page.setViewportSize({ width: 1280, height: 800 });
    }
  });

  test('every memory of the sphere goes in one draw call, and frames stop once it settles', async () => {
    const c = await withCortel();
    await openSignedIn('#/map');
    await eventually(() => page.evaluate(() => (window as unknown as { __draws: number[] }).__draws.length)).toBeGreaterThan(0);
    // 1300 + 520 + 220 background points and a halo and a dot per memory: one call.
    const points = 2040 + 2 * c.memories.length;
    const draws = await page.evaluate(() => (window as unknown as { __draws: number[] }).__draws);
    expect(draws).toContain(points);
    await stage().click({ position: { x: 20, y: 200 } });
    // After a click the auto-turn stops and the springs settle; then no more frames are asked for.
    await untilStill();
  });

  test('before the first touch the sphere turns a frame at a time as its edge moves a pixel, not on every frame of the display', async () => {
    await withCortel();
    await openSignedIn('#/map');
    const frames = () => page.evaluate(() => (window as unknown as { __frames: number }).__frames);
    const draws = () => page.evaluate(() => (window as unknown as { __draws: number[] }).__draws.length);
    // Counted once the turn is under way: in a fresh browser the software GL holds the frames
    // after the first two back for a second or more while it readies itself.
    await eventually(draws).toBeGreaterThan(3);
    const [framesBefore, drawsBefore] = [await frames(), await draws()];
    await page.waitForTimeout(1000);
    const [turnFrames, turnDraws] = [(await frames()) - framesBefore, (await draws()) - drawsBefore];
    // The display runs 60 frames a second; at this size the edge moves some 15 pixels.
    expect(turnDraws).toBeGreaterThan(0);
    expect(turnFrames).toBeLessThan(30);
  });

  test('keyboard stepping through projects speaks each one', async () => {
    await withCortel();
    await openSignedIn('#/map');
    await eventually(() => stage().locator('canvas').count()).toBeGreaterThan(0);
    const liveLine = page.locator('.map-page [aria-live]');
    const said = () => liveLine.textContent();
    await eventually(said).toBe('2 projects. Arrow keys move between them.');
    await stage().focus();
    await page.keyboard.press('ArrowRight');
    await eventually(said).toMatch(/^Spring launch, \d+ things?\. Enter opens it\.$/);
    await page.keyboard.press('ArrowRight');
    await eventually(said).toMatch(/^Office move, /);
    await page.keyboard.press('Escape');
    await eventually(said).toBe('2 projects. Arrow keys move between them.');
  });

  test('a project chosen by keyboard shows its card; a decision flown to from it keeps the way back', async () => {
    await withCortel();
    await openSignedIn('#/map?view=areas');
    await eventually(() => stage().locator('canvas').count()).toBeGreaterThan(0);
    // The window is wider than 1240 px: the side panel stands beside the stage.
    await eventually(() => page.locator('.map-side h2').first().textContent()).toMatch(/^To check/);
    await stage().focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    const card = page.locator('.map-card');
    await eventually(() => card.getByText('Open project').count()).toBe(1);
    expect(await card.getByText('Saved here · 2').count()).toBe(1);
    await card.getByText('The feature list freezes on 14 March.').click();
    await eventually(() => card.getByText('← Spring launch').count()).toBe(1);
    await card.getByText('← Spring launch').click();
    await eventually(() => card.getByText('Open project').count()).toBe(1);
    await card.getByText('Close').click();
    await eventually(() => card.count()).toBe(0);
  });

  test('without WebGL the map says so and the page keeps working', async () => {
    await withCortel();
    await page.goto('about:blank');
    await openSignedIn('#/map');
    await page.evaluate(() => sessionStorage.setItem('no-gl', '1'));
    await page.reload();
    await eventually(() => page.getByText('The map can’t be drawn here').count()).toBe(1);
    expect(await page.getByRole('tab', { name: 'By area' }).isVisible()).toBe(true);
    // The tab's session storage outlives the test; the next one wants WebGL back.
    await page.evaluate(() => sessionStorage.removeItem('no-gl'));
  });

  test('hovering the add marker or an app on the sphere tells what it is beside the pointer, away from the right edge', async () => {
    await withCortel();
    await openSignedIn('#/map');
    await eventually(() => stage().locator('canvas').count()).toBeGreaterThan(0);
    const host = (await stage().boundingBox())!;
    // The ring stands still while the sphere turns: the one app (every memory came from Drive) on
    // its right, then "add" on its left, both level with the centre the fit aims at (0, 8).
    const zoom = fitZoom(host.width, host.height);
    const onRing = (side: number) => ({ x: host.x + host.width / 2 + side * 372.6 * zoom, y: host.y + host.height / 2 - 8 * zoom });
    for (const [side, text] of [
      [-1, 'Add to your cortelUpload a document, paste a link or connect an app'],
      [1, 'Google Drive3 things saved from here'],
    ] as const) {
      const at = onRing(side);
      await page.mouse.move(at.x, at.y);
      await eventually(tipText).toBe(text);
      await expectTipBeside(at);
    }
    // Dots of the sphere itself say nothing; leaving the stage hides the tip.
    await page.mouse.move(host.x + host.width / 2, host.y + host.height / 2);
    await eventually(tipText).toBe(null);
    await page.mouse.move(onRing(-1).x, onRing(-1).y);
    await eventually(tipText).not.toBe(null);
    await page.mouse.move(host.x + host.width + 40, host.y + host.height / 2);
    await eventually(tipText).toBe(null);
  });

  // An address's focus flies the flat view to that node, centres it there and shows its card.
  test.each([
    ['areas', 'a memory', id(100), 'The feature list freezes on 14 March.', null],
    ['areas', 'a project', `p:${id(10)}`, 'Spring launch', 'Spring launch'],
    ['timeline', 'an area', 'a:work', 'Work', 'Work'],
    ['timeline', 'a memory', id(102), 'Prefers green tea in the afternoon.', null],
  ])('in the %s view, hovering %s shows its tip beside the pointer: a memory its text, the rest their name in bold', async (view, _kind, focus, text, bold) => {
    await withCortel();
    await openSignedIn(`#/map?view=${view}&focus=${encodeURIComponent(focus)}`);
    await eventually(() => stage().locator('canvas').count()).toBeGreaterThan(0);
    const host = (await stage().boundingBox())!;
    const centre = { x: Math.round(host.x + host.width / 2), y: Math.round(host.y + host.height / 2) };
    // The card may stand over the centre of a narrow stage; closed, it leaves the camera where it is.
    const card = page.locator('.map-card');
    await eventually(() => card.count()).toBe(1);
    await card.getByText('Close').click();
    await eventually(() => card.count()).toBe(0);
    // Until the flight has ended the node is not under the pointer yet: each look moves it a little.
    let nudge = 0;
    await eventually(async () => {
      nudge = 1 - nudge;
      await page.mouse.move(centre.x + nudge, centre.y);
      return tipText();
    }).toBe(text);
    expect(await page.locator('.map-tip b').count()).toBe(bold ? 1 : 0);
    if (bold) expect(await page.locator('.map-tip b').textContent()).toBe(bold);
    await expectTipBeside({ x: centre.x + nudge, y: centre.y });
    // Off the node the tip goes.
    await page.mouse.move(centre.x, host.y + host.height - 4);
    await eventually(tipText).toBe(null);
  });

  test('with a project selected, Fit on the sphere aims at it; with nothing selected it fits everything', async () => {
    await withCortel();
    // Wide enough that the aimed project sits 170 px left of the centre, clear of its card.
    await page.setViewportSize({ width: 1800, height: 1000 });
    try {
      await openSignedIn('#/map');
      await eventually(() => stage().locator('canvas').count()).toBeGreaterThan(0);
      await stage().focus();
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('Enter');
      const card = page.locator('.map-card');
      const title = () => card.locator('.map-card-title').textContent();
      await eventually(title).toBe('Spring launch');
      const fit = page.getByRole('button', { name: 'Fit' });
      await fit.click();
      await untilStill();
      // Aimed, the project faces the viewer there, with its area's marker on the same line of
      // sight: a click on empty stage clears the selection (the camera stays), a click there finds
      // the project or its area.
      const host = (await stage().boundingBox())!;
      await stage().click({ position: { x: 20, y: 200 } });
      await eventually(() => card.count()).toBe(0);
      await page.mouse.click(host.x + host.width / 2 - 170, host.y + host.height / 2);
      await eventually(title).toMatch(/^(Spring launch|Work)$/);
      // With nothing selected Fit fits: the ring's "add" marker is back where the fit puts it.
      await card.getByText('Close').click();
      await fit.click();
      await untilStill();
      const zoom = fitZoom(host.width, host.height);
      await page.mouse.move(host.x + host.width / 2 - 372.6 * zoom, host.y + host.height / 2 - 8 * zoom);
      await eventually(tipText).toMatch(/^Add to your cortel/);
    } finally {
      await page.setViewportSize({ width: 1280, height: 800 });
    }
  });

  // Last: the page's clock stays installed for the rest of the file.
  test('the replay grows the map one day per 110 ms from the oldest day to today', async () => {
    await withCortel();
    await page.clock.install({ time: new Date(NOW) });
    await openSignedIn('#/map?view=timeline');
    await eventually(() => stage().locator('canvas').count()).toBeGreaterThan(0);
    const slider = page.getByRole('slider', { name: 'Day' });
    const count = page.locator('.map-replay-count');
    const play = page.getByRole('button', { name: 'Replay how your cortel grew' });
    await page.clock.pauseAt(new Date(Date.parse(NOW) + 60_000));
    await play.click();
    // The memories are 2, 26 and 80 hours old: none shows until three days before today.
    await page.clock.runFor(110 * 10);
    await eventually(() => slider.inputValue()).toBe('10');
    expect(await count.textContent()).toBe('0 things');
    await page.clock.runFor(110 * 47);
    await eventually(() => slider.inputValue()).toBe('57');
    expect(await count.textContent()).toBe('1 thing');
    await page.clock.runFor(110 * 10);
    await eventually(() => slider.inputValue()).toBe('60');
    expect(await count.textContent()).toBe('3 things');
    await eventually(() => play.getAttribute('aria-pressed')).toBe('false');
    await page.clock.resume();
  });
});
