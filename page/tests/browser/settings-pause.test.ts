// A timed pause of automatic saving counted on the service's clock, which is five minutes behind
// the computer's, run to its end on the page's own clock. A file of its own: the page's clock,
// once installed, stays for every test of the file.
import { expect, test } from 'vitest';
import { eventually, useAppPage } from './app-page';
import { send } from '../fake-service/talk';

const app = useAppPage('settings-pause');
const { page, steer, requests, open, tokenFor } = app;

test('a timed pause shows the minutes left by the server’s offset and reloads when it ends', async () => {
  const local = Date.parse('2026-03-02T10:00:00.000Z');
  const server = local - 5 * 60_000;
  await page.clock.install({ time: local });
  // Paused for 15 minutes 20 s before the state is read: 14 min 40 s are left when it is.
  await steer('clock', { now: new Date(server - 20_000).toISOString() });
  const token = await tokenFor('maya@example.com');
  await send(app.service.apiUrl, 'pauseCapture', { token, body: { minutes: 15 } });
  await steer('clock', { now: new Date(server).toISOString() });

  await open();
  await page.evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
  await open('#/settings/automatic');
  const note = page.locator('[data-paused] .settings-note');
  await eventually(() => note.textContent()).toMatch(/15 minutes left\./);

  // Both clocks move on together; the minute reloads read the service's.
  await steer('clock', { now: new Date(server + 13 * 60_000).toISOString() });
  await page.clock.fastForward(13 * 60_000);
  await eventually(() => note.textContent()).toMatch(/2 minutes left\./);
  await steer('clock', { now: new Date(server + 14 * 60_000).toISOString() });
  await page.clock.fastForward(60_000);
  await eventually(() => note.textContent()).toMatch(/1 minute left\./);

  // The pause is over at the service too; the page reads the state again as the end passes.
  await steer('clock', { now: new Date(server + 20 * 60_000).toISOString() });
  const before = (await requests('getCapture')).length;
  await page.clock.fastForward(45_000);
  await eventually(async () => (await requests('getCapture')).length).toBeGreaterThan(before);
  await eventually(() => page.locator('[data-paused]').count()).toBe(0);
  expect(await page.getByText('Nothing saves by itself', { exact: true }).isVisible()).toBe(true);
}, 120_000);
