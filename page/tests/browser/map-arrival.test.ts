// A reading started while the map is open, through the app controller as the add sheet starts it,
// in Chromium with software WebGL against the loopback service: the link's app node joins the
// map with what it found, and its card shows the note and the way to keep them.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { type FakeService, startFakeService } from '../../../tests/fake-service/service';
import { inspectJson } from '../fake-service/talk';
import { eventually } from './app-page';
import { NOW, id, memory, projectRef, sampleCortel } from './fixtures/cortel';
import { closeAll, type FixtureSite, launchChromium, serveFixture, WEBGL_FLAGS } from './harness';

let service: FakeService;
let site: FixtureSite;
let browser: Browser;
let context: BrowserContext;
let page: Page;

const steer = (what: string, body: unknown) => inspectJson(service.apiUrl, what, { method: 'POST', body: JSON.stringify(body) });

beforeAll(async () => {
  service = await startFakeService({ log: () => {} });
  site = await serveFixture('map.html', {
    __QV_SERVICE__: { api: service.apiUrl, aiToolHost: '127.0.0.1', downloads: `${service.apiUrl}/downloads`, updaterPublicKey: '' },
  });
  browser = await launchChromium(WEBGL_FLAGS);
  context = await browser.newContext({ viewport: { width: 1100, height: 760 }, timezoneId: 'Europe/Stockholm' });
  page = await context.newPage();
});

afterAll(() => closeAll(context, browser, site, service));

test.each([['sphere'], ['areas']])('a link read while the %s view is open arrives on the map and is selected', async (view) => {
  await steer('reset', {});
  const c = sampleCortel();
  await steer('clock', { now: NOW });
  await steer('content', { set: { areas: [c.work, c.home], projects: [c.launch, c.office], memories: c.memories } });
  const { token } = (await steer('sessions', { email: 'maya@example.com' })) as { token: string };
  await page.goto(site.url);
  await page.evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
  await page.goto(`${site.url}?view=${view}`);
  await eventually(() => page.locator('.map-stage canvas').count()).toBeGreaterThan(0);

  const found = memory(200, 'Launch posters go up on 10 March.', c.work, { project: projectRef(c.launch), state: 'pending_review' });
  const job = { id: id(300), app: 'web', label: 'posters.example', message: '', found: [], reviewGroupId: id(301), sourceId: null };
  await steer('script', { route: 'addLink', body: { ...job, status: 'queued' } });
  await steer('script', { route: 'getIngestJob', body: { ...job, status: 'done', found: [found] } });
  await page.evaluate(() => window.cortel!.ingestLink('https://posters.example/plan'));

  const card = page.locator('.map-card');
  await eventually(() => card.getByText('Found 1 thing. It waits in To check.').count()).toBe(1);
  expect(await card.getByRole('button', { name: 'Keep all 1' }).count()).toBe(1);
  await page.screenshot({ path: `${new URL('../../../tests/artifacts/page', import.meta.url).pathname}/map-arrival-${view}.png` });
});
