import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { eventually } from './app-page';
import type { SceneInput } from './fixtures/scenes';
import { type FixtureSite, launchChromium, serveFixture } from './harness';

// The two desk scenes in Debian's Chromium: drawn in both themes, held still when asked, the
// cortel desk flying new items into their crates and telling assistive technology what it shows.

const artifacts = fileURLToPath(new URL('../../../tests/artifacts/page', import.meta.url));

let site: FixtureSite;
let browser: Browser;

beforeAll(async () => {
  site = await serveFixture('scenes.html');
  browser = await launchChromium();
  mkdirSync(artifacts, { recursive: true });
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
});

async function open(input: SceneInput, { scheme = 'light' as 'light' | 'dark', motion = 'no-preference' as 'reduce' | 'no-preference' } = {}) {
  const page = await browser.newPage({ colorScheme: scheme, reducedMotion: motion, viewport: { width: 940, height: 1000 } });
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(site.url);
  await page.locator('#empty').waitFor();
  await show(page, input);
  await page.locator('svg').first().waitFor();
  return { page, errors };
}

const show = (page: Page, input: SceneInput) => page.evaluate((value) => window.showScene(value), input);

const projects = [
  { id: 'p1', name: 'Launch', area: 'product' },
  { id: 'p2', name: 'Website redesign', area: 'growth' },
  { id: 'p3', name: 'Key accounts', area: 'clients' },
];
const kinds = ['decision', 'status', 'preference', 'fact', 'lesson'] as const;
const items = (n: number, from = 0) =>
  Array.from({ length: n }, (_, i) => ({
    id: `i${from + i}`, kind: kinds[(from + i) % 5]!, label: `Found thing number ${from + i}`, state: 'saved' as const,
    projectId: projects[(from + i) % 3]!.id,
  }));

const setup = (calm: boolean | null): SceneInput => ({
  scene: 'setup',
  props: {
    stage: 'connected',
    calm,
    tools: [
      { id: 'claude_code', name: 'Claude Code', state: 'connected', logo: 'cc' },
      { id: 'codex', name: 'Codex', state: 'failed', logo: 'codex' },
      { id: 'cursor', name: 'Cursor', state: 'aside', logo: 'cursor' },
      { id: 'antigravity', name: 'Antigravity', state: 'found', logo: null },
    ],
    projects: projects.map((project, n) => ({ id: project.id, name: project.name, out: n === 2 })),
  },
});

const points = (page: Page) => page.locator('[data-pose^="point:"]').count();
const transformOf = (page: Page, pose: string) =>
  page.locator(`[data-pose="${pose}"]`).evaluate((element) => (element as SVGElement).style.transform);

describe.each(['light', 'dark'] as const)('in the %s theme', (scheme) => {
  test('the cortel desk and the set-up scene', async () => {
    const desk = await open({ scene: 'desk', props: { projects, items: items(9), stage: 'saving' } }, { scheme });
    await desk.page.screenshot({ path: `${artifacts}/scene-desk-${scheme}.png` });
    expect(desk.errors).toEqual([]);
    await desk.page.close();
    // Held still, so the picture shows the stage's end whatever the machine's speed.
    const scene = await open(setup(true), { scheme });
    await eventually(() => transformOf(scene.page, 'tick:0')).toContain('scale(1)');
    await scene.page.screenshot({ path: `${artifacts}/scene-setup-${scheme}.png` });
    expect(scene.errors).toEqual([]);
    await scene.page.close();
  });
});

describe('the cortel desk', () => {
  test('shows at once what it had, flies in what comes later, and says what it holds', async () => {
    const { page, errors } = await open({ scene: 'desk', props: { projects, items: items(3), stage: 'reading' } });
    expect(await points(page)).toBe(3);
    await expect.soft(page.locator('svg.cortel-desk').getAttribute('aria-hidden')).resolves.toBe('true');
    await show(page, { scene: 'desk', props: { projects, items: items(5), stage: 'saving' } });
    // The two new items wait for their flights, then land one after the other.
    expect(await points(page)).toBe(3);
    await expect.poll(() => points(page), { timeout: 60_000 }).toBe(5);
    await expect(page.locator('figcaption').textContent()).resolves.toBe(
      'Saving what it finds. 5 things saved: 1 decision, 1 status update, 1 preference, 1 fact, 1 lesson. ' +
        'Projects: Launch (2), Website redesign (2), Key accounts (1).',
    );
    expect(errors).toEqual([]);
    await page.close();
  });

  test('a backlog of more than twelve shows all but the last six at once', async () => {
    const { page } = await open({ scene: 'desk', props: { projects, items: [], stage: 'saving' } });
    await show(page, { scene: 'desk', props: { projects, items: items(20), stage: 'saving' } });
    // 14 at once; the six others land one by one, the first more than a second later.
    await eventually(() => points(page)).toBeGreaterThanOrEqual(14);
    expect(await points(page)).toBeLessThan(20);
    await expect.poll(() => points(page), { timeout: 60_000 }).toBe(20);
    await page.close();
  });
});

describe('drawn smaller than its view box', () => {
  const plateText = (page: Page) => page.locator('svg.cortel-desk text').filter({ hasText: 'Launch' });

  test('the desk draws its names larger, and below half size leaves names, kind labels and cards out', async () => {
    // About 870 pixels for a 1120-unit view box: names grow by about 1.29 times.
    const { page, errors } = await open({ scene: 'desk', props: { projects, items: items(3), stage: 'saving' } });
    const shown = await page.locator('svg.cortel-desk').evaluate((svg) => svg.getBoundingClientRect().width / 1120);
    expect(shown).toBeLessThan(1);
    await eventually(async () => Number(await plateText(page).getAttribute('font-size'))).toBeCloseTo(11.5 / shown, 0);
    expect(await page.locator('svg.cortel-desk').getAttribute('data-compact')).toBe('no');
    expect(await page.locator('[data-pose="flying-card"]').count()).toBe(1);
    await show(page, { scene: 'desk', props: { projects, items: items(3), stage: 'saving' }, width: 400 });
    await eventually(() => page.locator('svg.cortel-desk').getAttribute('data-compact')).toBe('yes');
    expect(await plateText(page).count()).toBe(0);
    expect(await page.locator('[data-pose^="kind-label:"]').count()).toBe(0);
    expect(await page.locator('[data-pose="flying-card"]').count()).toBe(0);
    await page.screenshot({ path: `${artifacts}/scene-desk-compact.png` });
    expect(errors).toEqual([]);
    await page.close();
  });
});

describe('the set-up scene moving', () => {
  test('a project left out rises and fades over a blend, not at once', async () => {
    const { page, errors } = await open(setup(false));
    const crate = page.locator('[data-pose="crate:0"]');
    await eventually(() => crate.evaluate((element) => (element as SVGElement).style.opacity)).toBe('1');
    // Every frame's opacity of the first crate, from before the change until it has settled.
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { seen: string[] }).seen = seen;
      const element = document.querySelector<SVGElement>('[data-pose="crate:0"]')!;
      const look = () => {
        seen.push(element.style.opacity);
        if (element.style.opacity !== '0.4') requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    const input = setup(false);
    if (input.scene !== 'setup') throw new Error('a set-up scene');
    await show(page, { ...input, props: { ...input.props, projects: input.props.projects.map((project) => ({ ...project, out: true })) } });
    await eventually(() => crate.evaluate((element) => (element as SVGElement).style.opacity)).toBe('0.4');
    const seen = (await page.evaluate(() => (window as unknown as { seen: string[] }).seen)).map(Number);
    // Frames count at most 0.05 s each, so a 0.3 s blend shows in several frames whatever the load.
    expect(seen.filter((opacity) => opacity > 0.4 && opacity < 1).length).toBeGreaterThanOrEqual(3);
    expect(await crate.evaluate((element) => (element as SVGElement).style.transform)).toContain('translate(0px, -14px)');
    expect(errors).toEqual([]);
    await page.close();
  });
});

describe('held still', () => {
  test.each([
    ['the system asks for reduced motion', false, 'reduce'],
    ['calm is not yet known', null, 'no-preference'],
  ] as const)('when %s, the set-up scene draws its end state and keeps it', async (_, calm, motion) => {
    const { page } = await open(setup(calm), { motion });
    expect(await page.locator('svg.setup-scene-ss').getAttribute('data-moving')).toBe('no');
    await eventually(() => transformOf(page, 'plug:1')).toContain('translate(0px, 14px)');
    const first = await page.screenshot();
    // Another frame's time later nothing has moved.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    expect(Buffer.compare(first, await page.screenshot())).toBe(0);
    await page.close();
  });

  test('two reduced-motion screenshots of the desk are alike', async () => {
    const { page } = await open({ scene: 'desk', props: { projects, items: items(6), stage: 'reading' } }, { motion: 'reduce' });
    const first = await page.screenshot({ path: `${artifacts}/scene-desk-reduced.png` });
    await show(page, { scene: 'desk', props: { projects, items: items(6), stage: 'reading' } });
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    expect(Buffer.compare(first, await page.screenshot())).toBe(0);
    await page.close();
  });
});
