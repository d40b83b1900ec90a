// Automatic capture in the built page: what the signed-in window tells the service about this
// computer's sources, and adding a watched folder from the tray.
import { expect, test } from 'vitest';
import { desktopSettings, desktopStatus } from '../unit/desktop-records';
import { eventually, useAppPage } from './app-page';

const NOTES = '/home/maya/Notes';
const KEY = `folder:${NOTES}`;
const on = {
  state: 'on', agreedAt: '2026-12-01T10:00:00.000Z', pausedUntil: null, toReview: false,
  account: null, floor: null, historyFrom: null, historyEnded: null,
} as const;

const answers = {
  settings_get: desktopSettings({ sources: { [KEY]: on } }),
  status_get: desktopStatus({ state: 'on', sources: { [KEY]: 'on' } }),
  source_of: null,
  watch_add: null,
  watch_list: [],
  watch_files: [{ path: `${NOTES}/plan.md`, size: 12, modifiedMs: 1_765_000_000_000 }, { path: `${NOTES}/photo.png`, size: 9, modifiedMs: 1 }],
  pause_from_server: desktopStatus(),
  'plugin:dialog|open': NOTES,
  'plugin:notification|is_permission_granted': false,
};

const app = useAppPage('sources', async (context) => {
  await context.addInitScript(([given, held]) => {
    Object.assign(window.fakeBridge.answers, given);
    window.fakeBridge.held.push(...(JSON.parse(localStorage.getItem(held) ?? '[]') as string[]));
  }, [answers, 'test.held'] as const);
});
const { page } = app;

/** Opens the window signed in as Maya, the program holding back the answers of `held`. */
async function openSignedIn(held: string[] = []) {
  const token = await app.tokenFor('maya@example.com');
  await app.open();
  await page.evaluate(([value, holding]) => {
    localStorage.setItem('qv.desktop.session', value);
    localStorage.setItem('test.held', holding);
  }, [token, JSON.stringify(held)] as const);
  await app.open();
  await page.locator('.cortel-name').waitFor();
}

test('a folder that is on here is registered at the service, by its last name only, and set on there', async () => {
  await openSignedIn();
  await eventually(async () => (await app.requests('setCaptureSource')).length).toBe(1);
  const [registered] = await app.requests('registerCaptureSource');
  expect(registered?.body).toMatchObject({ kind: 'folder', label: 'Notes' });
  expect(JSON.stringify(registered?.body)).not.toContain('/home');
  const [set] = await app.requests('setCaptureSource');
  expect(set?.body).toEqual({ state: 'on' });
  expect(set?.headers['x-capture']).toBeUndefined();
});

test('a tray "watch-folder" before the program knows who is signed in opens the picker only once it does', async () => {
  await openSignedIn(['sources_signed_in']);
  await eventually(async () => (await app.bridgeCalls('sources_signed_in')).length).toBe(1);
  await app.emit('tray', 'watch-folder');
  await page.waitForTimeout(300);
  expect(await app.bridgeCalls('plugin:dialog|open')).toEqual([]);
  await page.evaluate(() => window.fakeBridge.release('sources_signed_in'));
  await eventually(async () => (await app.bridgeCalls('watch_add')).length).toBe(1);
  const picked = await app.bridgeCalls('plugin:dialog|open');
  expect(picked.map((call) => call.args.title)).toEqual(['Choose a folder']);
  expect((await app.bridgeCalls('watch_add'))[0]?.args).toEqual({ path: NOTES, kind: 'folder' });
  await page.getByText('Reading 1 file from Notes. New and changed files come in on their own.').waitFor();
});
