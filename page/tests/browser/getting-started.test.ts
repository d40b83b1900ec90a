// "Getting started" on home in the page as the app ships it, in Debian's Chromium, against the
// loopback service: an item done in another part of the window is counted, and the list goes
// once all five are done.
import { expect, test } from 'vitest';
import { eventually, useAppPage } from './app-page';
import { NOW, sampleCortel, waiting } from './fixtures/cortel';

const app = useAppPage('getting-started');
const { page, steer, requests, openSignedIn, screenshot } = app;

const list = () => page.getByRole('region', { name: 'Getting started' });
const tick = (done: string[]) => steer('onboarding', { act: 'checklist', done });

test('an item done elsewhere is counted; all five done, the list goes', async () => {
  const c = sampleCortel();
  await steer('clock', { now: NOW });
  await steer('content', { set: { areas: [c.work, c.home], projects: [c.launch, c.office], memories: c.memories, ...waiting(c) } });
  await tick(['links', 'ai_tool', 'app']);
  await openSignedIn('#/home');
  await eventually(() => list().getByText('3 of 5 done').count()).toBe(1);
  expect(await list().getByRole('button', { name: /^(Open Ask|Check): / }).allTextContents()).toEqual(['Open Ask', 'Check']);
  await screenshot('list');

  // The last thing waiting is checked on home itself: To check changes, the list is read again.
  await tick(['links', 'ai_tool', 'app', 'to_check']);
  const asked = (await requests('getGettingStarted')).length;
  await page.locator('[data-view="Home"] .check-rows.full [data-row="card"]').first().getByRole('button', { name: 'Keep' }).click();
  await eventually(() => list().getByText('4 of 5 done').count()).toBe(1);
  expect((await requests('getGettingStarted')).length).toBeGreaterThan(asked);

  // "Open Ask" puts the person in the ask box; the answer there ticks the last item.
  await list().getByRole('button', { name: 'Open Ask: Ask it something' }).click();
  const box = page.locator('#box-in');
  await eventually(() => box.evaluate((node) => node === document.activeElement)).toBe(true);
  await box.fill('What moved this week?');
  await box.press('Enter');
  await eventually(() => list().count()).toBe(0);
  await screenshot('gone');
});
