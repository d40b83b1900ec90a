// The "Your apps" settings tab in the page as the app ships it, in Debian's Chromium, against the
// loopback service and its stand-in connection kit: signing in to an app again, loading more of
// what a source brought in, and picking items of a company cortel to move together.
import { describe, expect, test } from 'vitest';
import { allowInKit, eventually, useAppPage } from './app-page';
import { area, hoursAgo, id, refOf } from './fixtures/cortel';

const { page, steer, requests, openSignedIn, open, tokenFor, screenshot } = useAppPage('apps');

const team = area(3, 'Team', { mine: false, visibility: 'shared' });
const mine = area(4, 'Private', { mine: true, visibility: 'private' });

function connector(app: string, name: string, over: Record<string, unknown> = {}) {
  return {
    id: id(700 + name.length),
    app,
    name,
    status: 'ok',
    syncedAt: hoursAgo(1),
    items: '',
    note: '',
    areas: [],
    connectedBy: null,
    counts: { sources: 30, memories: 12, toCheck: 1 },
    lastSync: null,
    ...over,
  };
}

/** `count` items of Google Drive, newest first, movable in the team's area. */
function driveItems(count: number) {
  return Array.from({ length: count }, (_, n) => ({
    id: id(2000 + n),
    app: 'drive',
    kind: 'document',
    title: `Plan ${n + 1}`,
    url: `https://docs.example.com/${n + 1}`,
    author: 'Maya Lindqvist',
    at: hoursAgo(n + 1),
    openLabel: 'Open in Google Drive',
    link: { kind: 'document', sourceId: id(2000 + n) },
    kept: 1,
    toCheck: 0,
    preview: null,
    area: refOf(team),
    canMove: true,
  }));
}

const rows = () => page.locator('.source-items tbody tr');

describe('your apps', () => {
  test('an app that needs signing in again connects once more through its sign-in window', async () => {
    await steer('content', { set: { connectors: [connector('drive', 'Google Drive', { status: 'bad', note: 'Sign in to Google again.' }), connector('gmail', 'Gmail', { status: 'off' })] } });
    await openSignedIn('#/settings/apps');
    const row = page.locator('.source-row[data-app="drive"]');
    await row.getByText('Sign in to Google again.').waitFor();
    expect(await page.locator('.settings-row[data-app="gmail"]').getByRole('button', { name: 'Connect' }).count()).toBe(1);
    await screenshot('list');
    await row.getByRole('button', { name: 'Sign in again' }).click();
    await allowInKit(page, 'Google Drive');
    await page.getByText('Google Drive is connected. Bringing it in…').waitFor();
    expect((await requests('connectConnector')).map((request) => request.path)).toEqual(['/v1/connectors/drive/connect']);
  });

  test('"Show more" loads the next page of a source’s items with its cursor', async () => {
    await steer('content', { set: { connectors: [connector('drive', 'Google Drive')], sourceItems: { drive: driveItems(25) } } });
    await openSignedIn('#/settings/apps/drive');
    await eventually(() => rows().count()).toBe(20);
    await page.getByRole('button', { name: 'Show more' }).click();
    await eventually(() => rows().count()).toBe(25);
    expect(await page.getByRole('button', { name: 'Show more' }).count()).toBe(0);
    expect((await requests('listSourceItems')).map((request) => request.query.cursor ?? null)).toEqual([null, '20']);
  });

  test('a company’s items move together: at most 100 picked, then one move with the others along', async () => {
    await steer('content', {
      cortel: 'company',
      set: { areas: [team, mine], connectors: [connector('drive', 'Google Drive')], sourceItems: { drive: driveItems(101) } },
    });
    const token = await tokenFor('maya@example.com');
    await open();
    await page.evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
    await open('?cortel=company#/settings/apps/drive');
    await eventually(() => rows().count()).toBe(20);
    while ((await rows().count()) < 101) {
      const shown = await rows().count();
      await page.getByRole('button', { name: 'Show more' }).click();
      await eventually(() => rows().count()).toBeGreaterThan(shown);
    }
    const boxes = page.locator('.source-items input[type="checkbox"]');
    // A hundred clicks at once: each is the person's click on one box.
    await boxes.evaluateAll((all) => all.slice(0, 100).forEach((box) => (box as HTMLInputElement).click()));
    await page.getByText('100 items picked · Pick up to 100 at a time').waitFor();
    expect(await page.getByRole('checkbox', { name: 'Pick Plan 101' }).isDisabled()).toBe(true);
    await page.getByRole('button', { name: 'Clear' }).click();
    for (const n of [1, 2, 3]) await page.getByRole('checkbox', { name: `Pick Plan ${n}`, exact: true }).check();
    await page.getByRole('button', { name: 'Move 3' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByText('Moves these 3 items and what your cortel took from them.', { exact: false }).waitFor();
    await dialog.getByRole('button', { name: 'Move', exact: true }).click();
    await eventually(async () => (await requests('moveSourceArea')).length).toBe(1);
    const [move] = await requests('moveSourceArea');
    expect(move?.path).toBe(`/v1/sources/${id(2000)}/area`);
    expect(move?.body).toEqual({ areaId: mine.id, alsoIds: [id(2001), id(2002)] });
    await eventually(() => page.locator('.pick-bar').count()).toBe(0);
  });
});
