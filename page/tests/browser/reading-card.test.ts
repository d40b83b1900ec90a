// The home card that follows the reading of past coding sessions, in the page as the app ships
// it, in Debian's Chromium, with the page's clock in the test's hands: the state kept in the
// page's storage as the reading moves on, asked again every 5 seconds while it runs, To check
// read again when more memories were saved, and nothing once it belongs to someone else.
import { describe, expect, test } from 'vitest';
import { eventually, useAppPage } from './app-page';

const SALT = 'reading-card-salt';
const HISTORY_KEY = 'qv.desktop.history';

const app = useAppPage('reading-card', (context) => context.clock.install());
const { page, requests } = app;

const planned = (n: number) => Array.from({ length: n }, (_, i) => ({ tool: 'claude_code', path: `/s/${i}.jsonl`, modifiedMs: 1_000 + i }));

function record(account: string, more: Record<string, unknown>) {
  return {
    account, from: {}, planned: planned(3), done: [], gaveUp: [], saved: 0, cloudSent: 0, state: 'reading', reason: null, told: false, ...more,
  };
}

/** Opens home signed in as Maya, with the reading's record kept for her account. */
async function openHome(more: Record<string, unknown>): Promise<string> {
  const { token, account } = await app.accountFor('maya@example.com', SALT);
  await app.open();
  await app.remember({ 'qv.desktop.session': token, 'qv.desktop.account.salt': SALT, [HISTORY_KEY]: JSON.stringify(record(account, more)) });
  await app.open('#/home');
  await page.locator('.cortel-name').waitFor();
  return account;
}

const keep = (account: string, more: Record<string, unknown>) => app.remember({ [HISTORY_KEY]: JSON.stringify(record(account, more)) });

const card = () => page.locator('.reading-card');

describe('the reading card', () => {
  test('follows the reading every 5 seconds and reads To check again when more was saved', async () => {
    const account = await openHome({ done: ['/s/0.jsonl'], saved: 1 });
    await page.getByText('1 of 3 sessions read · 1 memory waiting in To check so far').waitFor();
    expect(await page.getByRole('link', { name: 'Open To check' }).getAttribute('href')).toBe('#/check');
    const before = (await requests('listReview')).length;

    await keep(account, { done: ['/s/0.jsonl', '/s/1.jsonl'], saved: 3 });
    await page.clock.runFor(5_000);
    await page.getByText('2 of 3 sessions read · 3 memories waiting in To check so far').waitFor();
    await eventually(async () => (await requests('listReview')).length).toBe(before + 1);

    await keep(account, { done: ['/s/0.jsonl', '/s/1.jsonl', '/s/2.jsonl'], saved: 3, state: 'finished' });
    await page.clock.runFor(5_000);
    await page.getByRole('heading', { name: 'Finished reading your coding sessions' }).waitFor();
    expect(await page.getByText('3 memories waiting in To check.').count()).toBe(1);
    // Finished: no more asking, and the same count reads nothing again.
    await keep(account, { state: 'ended', saved: 3 });
    await page.clock.runFor(30_000);
    expect(await page.getByRole('heading', { name: 'Reading stopped: you were signed out' }).count()).toBe(0);
    expect((await requests('listReview')).length).toBe(before + 1);
    expect(await card().count()).toBe(1);
  });

  test.each([
    ['waiting', { state: 'waiting', reason: null, saved: 0 }, 'Reading is waiting', 'Waiting for your coding assistant to be able to read.'],
    ['limit', { state: 'limit', done: ['/s/0.jsonl'], saved: 1 }, 'Reading stopped at your plan’s limit', '1 memory saved. 2 sessions not read.'],
    ['ended', { state: 'ended', saved: 2 }, 'Reading stopped: you were signed out', '2 memories saved. The rest of your past sessions were not read.'],
  ])('%s shows its title and its sentence', async (_, more, title, body) => {
    await openHome(more);
    await page.getByRole('heading', { name: title }).waitFor();
    expect(await page.getByText(body).count()).toBe(1);
  });

  test('a reading kept for another account shows nothing', async () => {
    await openHome({});
    await page.getByText('0 of 3 sessions read', { exact: false }).waitFor();
    await keep('0000000000000000', { saved: 5 });
    await page.clock.runFor(5_000);
    await eventually(() => page.getByText('sessions read', { exact: false }).count()).toBe(0);
  });
});
