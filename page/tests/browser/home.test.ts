// Home and To check in the page as the app ships it, in Debian's Chromium, against the loopback
// service holding a small cortel: what home shows, each To check answer with the request the
// service received (and a refused one coming back), the layouts on each side of 960 px, and a
// filter with nothing waiting.
import { describe, expect, test } from 'vitest';
import { eventually, useAppPage } from './app-page';
import { NOW, id, projectRef, sampleCortel, waiting } from './fixtures/cortel';

const app = useAppPage('home');
const { page, steer, requests, openSignedIn, screenshot } = app;

const viewTitle = () => page.locator('#view [data-view]').first().getAttribute('data-view');

async function withCortel(extra: Record<string, unknown> = {}) {
  const c = sampleCortel();
  const w = waiting(c);
  await steer('clock', { now: NOW });
  await steer('content', {
    set: {
      areas: [c.work, c.home],
      projects: [c.launch, c.office],
      memories: c.memories,
      ...w,
      comingUp: [
        { text: 'Sign the lease by Fri 6 Mar.', dueAt: '2026-03-06T12:00:00Z', dueLabel: 'Tomorrow', project: projectRef(c.office), memoryId: null },
        { text: 'Book the venue', dueAt: '2026-03-10T12:00:00Z', dueLabel: 'Tue 10 Mar', project: null, memoryId: null },
      ],
      ...extra,
    },
  });
  return c;
}

describe('home', () => {
  test('shows the day from the cortel: tiles, what waits, projects at risk first, changes by day', async () => {
    await withCortel();
    await openSignedIn('#/home');
    const home = page.locator('[data-view="Home"]');
    await home.getByRole('heading', { name: 'Hello, Maya' }).waitFor();
    expect(await home.getByText('Thursday 5 March').count()).toBe(1);
    const needs = home.locator('.tile').filter({ hasText: 'Needs you' });
    // Three items, one removed file and the group's three: the conflict counts as an item.
    expect(await needs.locator('.tile-lead').textContent()).toBe('7 to check');
    expect(await needs.textContent()).toContain('Lease unsigned');
    expect(await needs.locator('.tag').allTextContents()).toEqual(['Lease unsigned', 'Due tomorrow']);
    expect(await needs.getByRole('link', { name: 'Sign the lease' }).count()).toBe(1);
    expect(await needs.textContent()).not.toContain('by Fri 6 Mar');
    const ledger = home.locator('.tile').filter({ hasText: 'Your cortel' });
    expect(await ledger.locator('li').allTextContents()).toEqual(['1 Decision', '0 Status', '1 Preference', '1 Fact', '0 Lessons']);
    // The first waiting row in full, then short rows, and the way to all of them.
    expect(await home.locator('.check-rows.full [data-row="card"]').count()).toBe(1);
    expect(await home.locator('.check-row.short').count()).toBe(3);
    expect(await home.getByRole('link', { name: 'See all 7' }).getAttribute('href')).toBe('#/check');
    const projects = home.locator('.project-row');
    expect(await projects.locator('b').allTextContents()).toEqual(['Office move', 'Spring launch']);
    expect(await home.locator('.day-group').allTextContents()).toEqual(['Today', 'Yesterday', 'Earlier this week']);
    await screenshot('home');
  });

  test('a group title counts what is left and its short row keeps them all', async () => {
    await withCortel();
    await openSignedIn('#/check');
    const group = page.locator('[data-row="group"]');
    expect(await group.locator('b').textContent()).toBe('3 things from notes.zip');
    await group.getByRole('button', { name: 'Look through' }).click();
    await group.locator('.group-items li').first().getByRole('button', { name: 'Remove' }).click();
    expect(await group.locator('b').textContent()).toBe('2 things from notes.zip');
    await group.getByRole('button', { name: 'Keep all 2' }).click();
    await eventually(async () => (await requests('keepAllReview')).map((request) => [request.path, request.body])).toEqual([
      [`/v1/review/${id(210)}/keep-all`, { except: [id(303)] }],
    ]);
  });
});

describe('To check', () => {
  test('each answer sends its request and the row leaves', async () => {
    await withCortel();
    await openSignedIn('#/check');
    const view = page.locator('[data-view="To check"]');
    await view.locator('[data-row="card"]').first().waitFor();
    await screenshot('to-check');
    const card = (text: string) => view.locator('[data-row="card"]').filter({ hasText: text });

    await card('harbour office').getByRole('button', { name: 'Keep' }).click();
    await eventually(async () => (await requests('keepReview')).map((request) => request.path)).toEqual([`/v1/review/${id(200)}/keep`]);
    await eventually(() => card('harbour office').count()).toBe(0);

    await card('free month').getByRole('button', { name: 'Fix' }).click();
    const field = page.getByRole('textbox', { name: 'Fix what was saved' });
    expect(await field.inputValue()).toBe('Beta testers get a free month.');
    await field.fill('Beta testers get two free months.');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await eventually(async () => (await requests('fixReview')).map((request) => request.body)).toEqual([
      { text: 'Beta testers get two free months.' },
    ]);
    // Rows below move up once it has left; the next click waits for that.
    await eventually(() => card('free month').count()).toBe(0);

    await card('These two don’t match').getByRole('button', { name: 'Use the new one' }).click();
    await eventually(async () => (await requests('resolveConflict')).map((request) => request.body)).toEqual([{ keep: 'new' }]);
    await eventually(() => card('These two don’t match').count()).toBe(0);

    const file = view.locator('[data-row="file"]');
    expect(await file.textContent()).toContain('Remove deletes both saved versions');
    // The folder's address is not a web address, so it is shown but never followed.
    expect(await file.getByText('Show in folder').evaluate((node) => node.tagName)).toBe('SPAN');
    await file.getByRole('button', { name: 'Keep' }).click();
    await eventually(async () => (await requests('keepReview')).map((request) => request.path)).toContain(`/v1/review/${id(220)}/keep`);
    await eventually(() => view.locator('[data-row]').count()).toBe(1);
  });

  test('a refused answer brings the row back with the reason', async () => {
    await withCortel();
    await steer('script', { route: 'removeReview', status: 500, body: { error: 'down', message: 'Down' } });
    await openSignedIn('#/check');
    const card = page.locator('[data-row="card"]').filter({ hasText: 'harbour office' });
    await card.getByRole('button', { name: 'Remove' }).click();
    await page.getByText('That didn’t work. It’s still in To check; try again.').waitFor();
    await eventually(() => card.count()).toBe(1);
    expect((await requests('removeReview')).length).toBe(1);
  });

  test('a project with nothing waiting says so while other things wait', async () => {
    const c = await withCortel();
    await openSignedIn(`#/check?project=${c.office.id}`);
    await page.getByText('Nothing to check in Office move.').waitFor();
    expect(await page.getByText('Showing Office move').count()).toBe(1);
    await page.getByRole('link', { name: 'Show everything' }).click();
    await eventually(() => page.locator('[data-row]').count()).toBe(5);
  });
});

describe('the map beside the list', () => {
  test.each([
    { width: 960, view: 'Home', card: 1 },
    { width: 961, view: 'Map and list', card: 0 },
  ])('a window $width px wide shows $view', async ({ width, view, card }) => {
    await withCortel();
    await steer('settings', { flags: { cortel_combined_view: true } }, 'PATCH');
    await page.setViewportSize({ width, height: 800 });
    try {
      await openSignedIn('#/home');
      await eventually(viewTitle).toBe(view);
      expect(await page.locator('.cortel-card').count()).toBe(card);
      if (card === 0) {
        // The pane keeps its width as the window grows.
        const before = await page.locator('.pane').evaluate((node) => node.getBoundingClientRect().width);
        expect(before).toBeGreaterThanOrEqual(279);
        expect(before).toBeLessThanOrEqual(441);
        await page.setViewportSize({ width: 1400, height: 800 });
        await eventually(() => page.locator('.pane').evaluate((node) => Math.round(node.getBoundingClientRect().width))).toBe(Math.round(before));
        await screenshot('map-and-list');
      } else await screenshot('narrow-home');
    } finally {
      await page.setViewportSize({ width: 1280, height: 800 });
    }
  });
});
