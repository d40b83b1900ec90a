import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { type FixtureSite, launchChromium, serveFixture } from './harness';

// The design kit in a real browser (Debian's Chromium): its fixture page built as the page itself
// is built (one script, one stylesheet, the fonts as assets), in the light and the dark theme.

const artifacts = fileURLToPath(new URL('../../../tests/artifacts/page', import.meta.url));

let site: FixtureSite;
let browser: Browser;
let fixture: string;

beforeAll(async () => {
  site = await serveFixture('kit.html');
  fixture = site.url;
  browser = await launchChromium();
  mkdirSync(artifacts, { recursive: true });
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
});

interface Options {
  view?: 'gallery' | 'pip';
  motion?: 'reduce' | 'no-preference';
}

async function open(scheme: 'light' | 'dark', { view, motion = 'no-preference' }: Options = {}): Promise<{ page: Page; errors: string[] }> {
  const page = await browser.newPage({ colorScheme: scheme, reducedMotion: motion, viewport: { width: 1100, height: 900 } });
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(view ? `${fixture}?view=${view}` : fixture);
  await page.locator('svg').first().waitFor();
  return { page, errors };
}

const button = (page: Page, text: string) => page.locator('button', { hasText: text });

const colours = {
  light: { background: 'rgb(255, 255, 255)', popover: 'rgb(255, 255, 255)', text: 'rgb(14, 14, 14)' },
  dark: { background: 'rgb(24, 24, 24)', popover: 'rgb(33, 33, 33)', text: 'rgb(253, 253, 253)' },
};

describe.each(['light', 'dark'] as const)('in the %s theme', (scheme) => {
  test('the kit follows the computer and a toast appears, then leaves', async () => {
    const { page, errors } = await open(scheme);
    expect(await page.getAttribute('html', 'data-theme')).toBe(scheme);
    const body = await page.evaluate(() => {
      const style = getComputedStyle(document.body);
      return { background: style.backgroundColor, text: style.color, font: style.fontFamily };
    });
    expect(body.background).toBe(colours[scheme].background);
    expect(body.text).toBe(colours[scheme].text);
    expect(body.font).toContain('Inter Variable');

    await button(page, 'Show toast').click();
    const toast = page.locator('.qv-toast', { hasText: 'Saved to your cortel' });
    await toast.waitFor({ state: 'visible' });
    expect(await toast.evaluate((element) => getComputedStyle(element).backgroundColor)).toBe(colours[scheme].popover);
    // Shown for 1.5 s, then the engine takes it away.
    await toast.waitFor({ state: 'detached', timeout: 8_000 });
    expect(errors).toEqual([]);
    await page.close();
  });

  test('every piece of the kit draws without a fault (screenshot kept as an artefact)', async () => {
    const { page, errors } = await open(scheme, { view: 'gallery', motion: 'reduce' });
    await page.locator('.signin-scene').waitFor();
    await page.screenshot({ path: `${artifacts}/kit-${scheme}.png`, fullPage: true });
    expect(errors).toEqual([]);
    await page.close();
  });
});

test('Pip moves in the browser and holds still when the system asks for reduced motion', async () => {
  const arm = '[aria-label="wave"] [data-pose="pip-arm:1"]';
  const moving = await open('light', { view: 'pip' });
  const read = () => moving.page.locator(arm).evaluate((element) => getComputedStyle(element).transform);
  const first = await read();
  await expect.poll(read, { timeout: 10_000 }).not.toBe(first);
  await moving.page.close();

  const held = await open('light', { view: 'pip', motion: 'reduce' });
  const before = await held.page.locator(arm).evaluate((element) => getComputedStyle(element).transform);
  await held.page.waitForTimeout(500);
  expect(await held.page.locator(arm).evaluate((element) => getComputedStyle(element).transform)).toBe(before);
  // The held wave: the right arm raised 150°.
  expect(before).toMatch(/^matrix\(-0\.866/);
  await held.page.close();
});

test('no more than three toasts show at once', async () => {
  const { page } = await open('light');
  await button(page, 'Show five').click();
  await page.locator('.qv-toast', { hasText: 'Note 5' }).waitFor({ state: 'visible' });
  await page.waitForTimeout(600);
  const shown = await page.locator('.qv-toast').evaluateAll((toasts) =>
    toasts.filter((toast) => toast.getAttribute('data-visible') === 'true' && getComputedStyle(toast).opacity !== '0').length,
  );
  expect(shown).toBe(3);
  await page.close();
});

test('the appearance button switches the theme and the choice is kept', async () => {
  const { page } = await open('light');
  await page.locator('[aria-label="Appearance: Match my computer"]').click();
  await page.locator('[aria-label="Appearance: Light"]').click();
  expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
  expect(await page.evaluate(() => localStorage.getItem('qv-theme-mode'))).toBe('dark');
  await page.reload();
  await page.locator('[aria-label="Appearance: Dark"]').waitFor();
  expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
  await page.close();
});

test('the first paint has the stored theme before any module runs', async () => {
  const page = await browser.newPage({ colorScheme: 'light' });
  await page.addInitScript(() => localStorage.setItem('qv-theme-mode', 'dark'));
  // Without its scripts the page has only the inline one in its head.
  await page.route('**/*.js', (route) => route.abort());
  await page.goto(fixture, { waitUntil: 'domcontentloaded' });
  expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
  await page.close();
});

test('a dialog opens over the shaded page with a close button named "Close"', async () => {
  const { page } = await open('dark');
  await button(page, 'Open dialog').click();
  const dialog = page.getByRole('dialog', { name: 'Leave this cortel?' });
  await dialog.waitFor();
  expect(await page.locator('.overlay').evaluate((element) => getComputedStyle(element).backgroundColor)).toBe('rgba(0, 0, 0, 0.45)');
  await dialog.getByRole('button', { name: 'Close' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.close();
});
