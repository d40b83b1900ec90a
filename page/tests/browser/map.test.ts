// The map in the page as the app ships it, in Debian's Chromium with software WebGL, against the
// loopback service holding a small cortel: each view draws, the sphere's memories go in one draw
// call, frames stop once the camera settles, keyboard stepping speaks, the selected thing gets its
// card, the replay runs on the page's clock, and a browser with no WebGL gets the sentence instead
// of a map.
import { describe, expect, test } from 'vitest';
import { eventually, useAppPage } from './app-page';
import { WEBGL_FLAGS } from './harness';
import { NOW, sampleCortel } from './fixtures/cortel';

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

async function withCortel() {
  const c = sampleCortel();
  await steer('clock', { now: NOW });
  await steer('content', { set: { areas: [c.work, c.home], projects: [c.launch, c.office], memories: c.memories } });
  return c;
}

const stage = () => page.locator('.map-stage');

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

  test('every memory of the sphere goes in one draw call, and frames stop once it settles', async () => {
    const c = await withCortel();
    await openSignedIn('#/map');
    await eventually(() => page.evaluate(() => (window as unknown as { __draws: number[] }).__draws.length)).toBeGreaterThan(0);
    // 1300 + 520 + 220 background points and a halo and a dot per memory: one call.
    const points = 2040 + 2 * c.memories.length;
    const draws = await page.evaluate(() => (window as unknown as { __draws: number[] }).__draws);
    expect(draws).toContain(points);
    await stage().click({ position: { x: 20, y: 200 } });
    const frames = () => page.evaluate(() => (window as unknown as { __frames: number }).__frames);
    // After a click the auto-turn stops and the springs settle; then no more frames are asked for.
    let before = -1;
    await eventually(async () => {
      const now = await frames();
      const still = now === before;
      before = now;
      await page.waitForTimeout(400);
      return still;
    }).toBe(true);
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
