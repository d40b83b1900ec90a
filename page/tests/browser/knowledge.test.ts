// The pages of one thing in the page as the app ships it, in Debian's Chromium, against the
// loopback service: a saved item with its history, a document with its original file, a project,
// what a page does with an address that is not a web address, and a move to another area.
import { describe, expect, test } from 'vitest';
import { eventually, useAppPage } from './app-page';
import { NOW, area, hoursAgo, id, memory, project, projectRef, refOf, source } from './fixtures/cortel';

const app = useAppPage('knowledge');
const { page, steer, requests, openSignedIn, open, tokenFor, screenshot } = app;

const viewTitle = () => page.locator('#view [data-view]').first().getAttribute('data-view');

async function go(hash: string): Promise<void> {
  await page.evaluate((to) => {
    window.location.hash = to;
  }, hash);
}

const work = area(1, 'Work');
const launch = project(10, 'Spring launch', work, { progress: 40 });

describe('a saved item', () => {
  test('shows where it came from and what it replaced; an address that is not a web address is only text', async () => {
    const older = memory(100, 'The launch is on 20 March.', work, { replacedBy: id(101), validTo: hoursAgo(48), recordedAt: hoursAgo(200) });
    const current = memory(101, 'The launch is on 2 April.', work, {
      kind: 'decision',
      replaces: id(100),
      project: projectRef(launch),
      quote: 'We move the launch to April.',
      source: source(500, 'Launch sync', { url: 'javascript:alert(1)' }),
    });
    await steer('clock', { now: NOW });
    await steer('content', { set: { areas: [work], projects: [launch], memories: [current, older] } });
    await openSignedIn(`#/note/${id(101)}`);
    const view = page.locator('[data-view="Saved item"]');
    await view.getByText('The launch is on 2 April.').first().waitFor();
    expect(await view.locator('.tags').textContent()).toBe('DecisionWorkSpring launch');
    const sourceTitle = view.locator('.source-title');
    expect(await sourceTitle.locator('a').count()).toBe(0);
    expect(await sourceTitle.textContent()).toContain('Launch sync');
    expect(await view.locator('.history .was').textContent()).toContain('Was true from 25 Feb, replaced 2 days ago');
    await screenshot('note');
    await view.getByRole('button', { name: 'Ask about this' }).click();
    await eventually(async () => (await requests('ask')).map((request) => (request.body as { question: string }).question)).toEqual([
      'The launch is on 2 April.',
    ]);
    expect((await requests('getMemory')).length).toBe(1);
  });

  test('a refused removal says why and leaves the page as it was', async () => {
    await steer('content', { set: { areas: [work], memories: [memory(100, 'Keep this one.', work)] } });
    await steer('script', { route: 'deleteMemory', status: 403, body: { error: 'not_yours', message: 'Only its owner can remove this.' } });
    await openSignedIn(`#/note/${id(100)}`);
    await page.getByRole('button', { name: 'Remove' }).click();
    await page.getByText('Only its owner can remove this.').waitFor();
    expect(await viewTitle()).toBe('Saved item');
  });

  test('an id that is not there says so', async () => {
    await openSignedIn(`#/note/${id(999)}`);
    await page.getByText('This saved item isn’t here').waitFor();
  });
});

describe('a document', () => {
  const budget = source(600, 'Budget 2025.xlsx', { app: 'drive', url: 'https://drive.example.com/budget' });
  const fromBudget = memory(110, 'Travel is capped at 2,000 a quarter.', work, { source: budget });
  const ended = memory(111, 'Travel is capped at 1,500.', work, { source: budget, validTo: hoursAgo(100) });

  test('opens its original through a short-lived link and asks about its title without the extension', async () => {
    await steer('content', {
      set: {
        areas: [work],
        memories: [fromBudget, ended],
        originals: { [budget.id]: { objectId: id(700), name: 'Budget 2025.xlsx', contentType: 'application/vnd.ms-excel', bytes: 2048 } },
      },
    });
    await openSignedIn(`#/doc/${budget.id}`);
    const view = page.locator('[data-view="Document"]');
    await view.getByRole('heading', { name: 'Budget 2025.xlsx' }).waitFor();
    expect(await view.locator('.doc-head .small').textContent()).toMatch(/^File in Google Drive · last used /);
    expect(await view.getByText('No longer true').count()).toBe(1);
    await screenshot('document');
    const popup = page.context().waitForEvent('page');
    await view.getByRole('button', { name: 'Open file' }).click();
    const opened = await popup;
    expect(opened.url()).toContain(`/files/${id(700)}/`);
    expect(opened.url()).toContain('disposition=inline');
    await opened.close();
    await view.getByRole('button', { name: 'Ask about it' }).click();
    await eventually(async () => (await requests('ask')).map((request) => (request.body as { question: string }).question)).toEqual(['Budget 2025']);
  });

  test('a document whose address is not a web address offers no button to open it', async () => {
    const odd = source(601, 'Shared drive', { url: 'smb://server/share', openLabel: 'Open share' });
    await steer('content', { set: { areas: [work], memories: [memory(112, 'The share holds the contracts.', work, { source: odd })] } });
    await openSignedIn(`#/doc/${odd.id}`);
    await page.getByRole('heading', { name: 'Shared drive' }).waitFor();
    expect(await page.getByRole('button', { name: 'Open share' }).count()).toBe(0);
  });
  test('a document whose source is a meeting opens the meeting’s page', async () => {
    const recording = source(602, 'Weekly sync', { app: 'rec', kind: 'meeting', link: { kind: 'meeting', recordingId: id(800), atMs: null } });
    await steer('content', { set: { areas: [work], memories: [memory(113, 'The sync moves to Mondays.', work, { source: recording })] } });
    await openSignedIn(`#/doc/${recording.id}`);
    await eventually(viewTitle).toBe('Meeting');
  });
});

describe('a project', () => {
  test('shows where it stands, its decisions and the rest by kind', async () => {
    const decision = memory(120, 'We ship in April.', work, { kind: 'decision', project: projectRef(launch), recordedAt: hoursAgo(20) });
    const status = memory(121, 'Beta is half done.', work, { kind: 'status', project: projectRef(launch), recordedAt: hoursAgo(10) });
    await steer('clock', { now: NOW });
    await steer('content', { set: { areas: [work], projects: [launch], memories: [decision, status] } });
    await openSignedIn(`#/project/${launch.id}`);
    const view = page.locator('[data-view="Project"]');
    await view.getByRole('heading', { name: 'Spring launch' }).waitFor();
    expect(await view.locator('.project-card').textContent()).toContain('Beta is half done. · 5 Mar');
    expect(await view.getByText('40% done').count()).toBe(1);
    expect(await view.locator('.timeline li').count()).toBe(1);
    expect(await view.getByText('Status updates').count()).toBe(1);
    await screenshot('project');
  });
});

describe('moving to another area', () => {
  test('a move answered 404, read again and 404 once more, says the thing was removed and goes back', async () => {
    const team = area(3, 'Team', { mine: false, visibility: 'shared' });
    const mine = area(4, 'Private', { mine: true, visibility: 'private' });
    const moving = memory(130, 'The office opens at eight.', team, { canMove: true });
    await steer('content', { cortel: 'company', set: { areas: [team, mine], memories: [moving], projects: [] } });
    const token = await tokenFor('maya@example.com');
    await open();
    await page.evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
    await open('?cortel=company#/home');
    await page.locator('.cortel-name').waitFor();
    await go(`#/note/${moving.id}`);
    await page.getByRole('button', { name: 'Move to Private' }).click();
    const dialog = page.getByRole('dialog', { name: 'Move to your Private area?' });
    await dialog.getByText('Only you will be able to find it.').waitFor();
    await steer('script', { route: 'moveMemoryArea', status: 404, body: { error: 'not_found', message: 'Gone.' } });
    await steer('script', { route: 'getMemory', status: 404, body: { error: 'not_found', message: 'Gone.' } });
    await dialog.getByRole('button', { name: 'Move', exact: true }).click();
    await page.getByText('This was removed').waitFor();
    await eventually(viewTitle).toBe('Home');
    expect((await requests('getMemory')).length).toBe(2);
  });

  test('the move is not offered in a personal cortel', async () => {
    const mine = area(4, 'Private', { mine: true, visibility: 'private' });
    const team = area(3, 'Team', { mine: false, visibility: 'shared' });
    await steer('content', { set: { areas: [team, mine], memories: [memory(130, 'Personal.', team, { canMove: true })] } });
    await openSignedIn(`#/note/${id(130)}`);
    await page.getByText('Personal.').first().waitFor();
    expect(await page.getByRole('button', { name: /^Move to/ }).count()).toBe(0);
    expect(refOf(mine).name).toBe('Private');
  });
});
