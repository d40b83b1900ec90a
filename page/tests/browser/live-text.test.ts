// Live text of a meeting in a real browser engine over the loopback service's speech socket:
// takes rotate by the audio that went through them, and a socket the service drops is replaced
// with the last seconds sent again, so that no audio is missing from what the service heard.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, expect, test } from 'vitest';
import type { SpeechTake } from '../../../tests/fake-service/world';
import { type FakeService, startFakeService } from '../../../tests/fake-service/service';
import { inspectJson, steer as steerService } from '../fake-service/talk';
import { closeAll, type FixtureSite, launchChromium, serveFixture } from './harness';

let service: FakeService;
let site: FixtureSite;
let browser: Browser;
let context: BrowserContext;
let page: Page;

const steer = (what: string, body: unknown, method = 'POST') => steerService(service.apiUrl, what, body, method);
const takes = async () => (await inspectJson<{ takes: SpeechTake[] }>(service.apiUrl, 'speech')).takes;

beforeAll(async () => {
  service = await startFakeService({ log: () => {} });
  site = await serveFixture('recording.html', {
    __QV_SERVICE__: { api: service.apiUrl, aiToolHost: '127.0.0.1', downloads: `${service.apiUrl}/downloads`, updaterPublicKey: '' },
  });
  browser = await launchChromium();
  context = await browser.newContext();
  page = await context.newPage();
  await page.goto(site.url);
});

afterAll(() => closeAll(context, browser, site, service));

beforeEach(async () => {
  await steer('reset', {});
  await steer('settings', { flags: { live_meeting_transcript: true } }, 'PATCH');
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.waitForFunction(() => window.rec !== undefined);
  await page.evaluate(async () => {
    await window.rec.client.call('signIn', { body: { email: 'maya@example.com' } });
    window.rec.startLive(await window.rec.startMeeting());
  });
});

/** The start of every 100 ms frame of the first `seconds`. */
const frames = (seconds: number) => Array.from({ length: seconds * 10 }, (_, n) => n * 100);

/** Every frame the service heard, over all takes, each once. */
const heard = (all: SpeechTake[]) => [...new Set(all.flatMap((take) => take.audio))].sort((a, b) => a - b);

test('180 s of audio pushed fast goes through a new take each 45 s; only the first is first, and nothing is missing', async () => {
  await page.evaluate(() => window.rec.speak(0, 180, 40));
  await page.evaluate(() => window.rec.live.client!.stop());
  const all = await takes();
  expect(all.length).toBeGreaterThanOrEqual(4);
  expect(all.map((take) => [take.first, take.rotation])).toEqual([[true, false], ...all.slice(1).map(() => [false, true])]);
  expect(heard(all)).toEqual(frames(180));
  expect(all.every((take) => take.ended)).toBe(true);
  const view = await page.evaluate(() => window.rec.live.view);
  expect(view).toMatchObject({ complete: true, ended: null });
  expect(view!.lines.length).toBeGreaterThan(10);
});

test('a socket the service drops after 20 s is replaced at once and the last seconds are sent again', async () => {
  await steer('speech', { drops: [20_000] });
  await page.evaluate(() => window.rec.speak(0, 40, 40));
  await page.evaluate(() => window.rec.live.client!.stop());
  const [dropped, next] = await takes();
  expect(dropped!.closed).toBe('service');
  expect(next!.rotation).toBe(false);
  expect(next!.audio[0]).toBeLessThanOrEqual(Math.max(...dropped!.audio) - 3_000);
  expect(heard(await takes())).toEqual(frames(40));
  expect(await page.evaluate(() => window.rec.live.view?.complete)).toBe(true);
});
