// The page itself, built as the app ships it, in Debian's Chromium: the desktop program's end of
// the wire is the fake bridge, and the hosted service is the loopback service. What a person
// sees at start (sign-in, the signed-in window, a retry), the routes, the end of a session, the
// quick keys, the account menu and the tray's commands.
import { describe, expect, test } from 'vitest';
import { eventually, useAppPage } from './app-page';

const app = useAppPage('shell');
const { page, steer, requests, bridgeCalls, emit, open, openSignedIn, tokenFor, screenshot } = app;

/** The title of the view the window shows. */
const viewTitle = () => page.locator('#view [data-view]').getAttribute('data-view');

async function go(hash: string): Promise<void> {
  await page.evaluate((to) => {
    window.location.hash = to;
  }, hash);
}

/** Signs in on the sign-in place as the local service's first sample person. */
async function signInAsMaya(): Promise<void> {
  await page.getByRole('button', { name: /Maya/ }).click();
  await eventually(() => page.locator('.cortel-name').textContent()).toBe('Maya’s cortel');
}

describe('start-up', () => {
  test('without a session the gate shows the sign-in place and tells the desktop nobody is signed in', async () => {
    await open();
    await eventually(() => page.getByRole('heading', { name: 'Sign in to Quillon' }).isVisible()).toBe(true);
    await page.getByRole('button', { name: /Maya/ }).waitFor();
    await screenshot('sign-in');
    const told = await bridgeCalls('sources_signed_out');
    expect(told.map((call) => call.args.how)).toContain('ended');
  });

  test('signing in opens the signed-in window on the map, and a reload keeps the session', async () => {
    await open();
    await signInAsMaya();
    expect(await viewTitle()).toBe('Map');
    expect(await page.title()).toBe('Map · Quillon');
    await screenshot('signed-in');
    await page.reload();
    await page.locator('.cortel-name').waitFor();
    expect(await page.locator('.cortel-name').textContent()).toBe('Maya’s cortel');
  });

  test('a service that cannot be reached shows the retry, which then gets through', async () => {
    await steer('script', { route: 'getSession', status: 503, body: { error: 'down', message: 'Down' }, times: 1 });
    await open();
    await page.getByText('Can’t reach Quillon').waitFor();
    await screenshot('unreachable');
    await page.getByRole('button', { name: 'Try again' }).click();
    await page.getByRole('heading', { name: 'Sign in to Quillon' }).waitFor();
  });

  test('one failed start-up request shows an error with a retry, never a blank window', async () => {
    const token = await tokenFor('maya@example.com');
    await steer('script', { route: 'listConnectors', status: 500, body: { error: 'oops', message: 'Oops' }, times: 1 });
    await open();
    await page.evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
    await open();
    await page.getByText('Couldn’t load this').waitFor();
    await screenshot('load-failed');
    await page.getByRole('button', { name: 'Retry' }).click();
    await page.locator('.cortel-name').waitFor();
    expect(await viewTitle()).toBe('Map');
  });
});

describe('routes', () => {
  test('every address leads to its view, old names lead on, and the title follows', async () => {
    await openSignedIn('#/map');
    const cases: { hash: string; view: string; title?: string }[] = [
      { hash: '#/home', view: 'Home', title: 'Home · Quillon' },
      { hash: '#/list', view: 'Home', title: 'List · Quillon' },
      { hash: '#/check', view: 'To check', title: 'To check · Quillon' },
      { hash: '#/review', view: 'To check', title: 'To check · Quillon' },
      { hash: '#/meetings', view: 'Meetings', title: 'Meetings · Quillon' },
      { hash: '#/settings/apps/rec', view: 'Meetings', title: 'Meetings · Quillon' },
      { hash: '#/meeting/5b0c1f0e-3a8e-4d5c-9b7a-2f6e1d4c3b2a?t=1:05', view: 'Meeting', title: 'Meeting · Quillon' },
      { hash: '#/note/5b0c1f0e-3a8e-4d5c-9b7a-2f6e1d4c3b2a', view: 'Saved item', title: 'Saved item · Quillon' },
      { hash: '#/doc/a%20b?x=1', view: 'Document', title: 'Quillon' },
      { hash: '#/project/p1', view: 'Project' },
      { hash: '#/note', view: 'Home' },
      { hash: '#/doc/%E0%A4%A', view: 'Document' },
      { hash: '#/map', view: 'Map', title: 'Map · Quillon' },
    ];
    for (const { hash, view, title } of cases) {
      await go(hash);
      await eventually(viewTitle, hash).toBe(view);
      if (title) expect(await page.title(), hash).toBe(title);
    }
  });

  test('an unknown address says the page isn’t there, with the way back to the remembered view', async () => {
    await openSignedIn('#/home');
    await go('#/nowhere/at/all');
    await page.getByText('This page isn’t here').waitFor();
    // "home" was the last of the two overviews shown, so the way back is the list.
    await page.getByRole('button', { name: 'Back to List' }).click();
    await eventually(viewTitle).toBe('Home');
    await go('#');
    await eventually(viewTitle).toBe('Home');
  });

  test('settings open over the page shown before, old names open their tab, and closing returns there', async () => {
    await openSignedIn('#/map');
    await go('#/settings/desktop');
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.waitFor();
    expect(await dialog.getAttribute('data-tab')).toBe('desktop');
    expect(await viewTitle()).toBe('Map');
    expect(await page.title()).toBe('Settings · Quillon');
    await screenshot('settings');
    await page.keyboard.press('Escape');
    await eventually(() => page.evaluate(() => window.location.hash)).toBe('#/map');
    await go('#/connectors/slack');
    await dialog.waitFor();
    expect([await dialog.getAttribute('data-tab'), await dialog.getAttribute('data-sub')]).toEqual(['tools', '']);
  });

  test('an old "ask" address asks the question and steps back to where the person was', async () => {
    await openSignedIn('#/home');
    await go('#/ask?q=hello');
    await eventually(() => page.evaluate(() => window.location.hash)).toBe('#/home');
    await eventually(async () => (await requests('ask')).map((request) => (request.body as { question: string }).question)).toEqual(['hello']);
  });

  test('the address can name the cortel to open, by kind', async () => {
    const token = await tokenFor('maya@example.com');
    await open();
    await page.evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
    await open('?cortel=company');
    await eventually(() => page.locator('.cortel-name').textContent()).toMatch(/^(?!Maya’s cortel$)/);
    expect((await requests('switchCortel')).length).toBe(1);
  });
});

describe('the end of a session', () => {
  test('a refused token anywhere returns to sign-in and tells the quick bar', async () => {
    await openSignedIn('#/home');
    await steer('sessions/revoke', { email: 'maya@example.com' });
    // The window reads To check again whenever it gets the focus; that request meets the refusal.
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.getByRole('heading', { name: 'Sign in to Quillon' }).waitFor();
    expect(await page.evaluate(() => localStorage.getItem('qv.desktop.session'))).toBeNull();
    const told = await bridgeCalls('plugin:event|emit_to');
    expect(told.map((call) => call.args)).toContainEqual({ target: 'pip', event: 'pip-signed-out', payload: 'ended' });
  });
});

describe('quick keys', () => {
  test('Ctrl+K and Alt+Space open the chat; in settings they open and close the ask-or-save panel', async () => {
    await openSignedIn('#/home');
    const askButton = page.getByRole('button', { name: 'Ask or save' });
    const chat = page.locator('#chat');
    for (const keys of ['Control+K', 'Alt+Space', 'Control+Shift+K']) {
      await askButton.click();
      await chat.waitFor({ state: 'detached' });
      expect(await askButton.getAttribute('aria-pressed')).toBe('false');
      await page.keyboard.press(keys);
      await chat.waitFor();
    }
    await go('#/settings');
    const panel = page.getByRole('dialog', { name: 'Ask or save' });
    await page.keyboard.press('Control+K');
    await panel.waitFor();
    await page.keyboard.press('Control+K');
    await panel.waitFor({ state: 'detached' });
  });

  test('an address asking for the panel opens it once the shell is shown; an empty one does not', async () => {
    await openSignedIn();
    await open('?panel=');
    await page.locator('.cortel-name').waitFor();
    expect(await page.getByRole('dialog', { name: 'Ask or save' }).count()).toBe(0);
    await open('?panel=1');
    await page.getByRole('dialog', { name: 'Ask or save' }).waitFor();
  });
});

describe('the account menu', () => {
  const menu = () => page.getByRole('menu');

  test('lists the cortels with the current one checked; choosing another switches, and the choice is kept', async () => {
    await openSignedIn('#/map');
    await page.getByRole('button', { name: 'Switch cortel' }).click();
    const items = menu().locator('.menu-cortel .menu-title');
    expect(await items.allTextContents()).toEqual(['Maya’s cortel', 'Finch Studio', 'Add a cortel']);
    expect(await menu().locator('[aria-current="true"] .menu-title').textContent()).toBe('Maya’s cortel');
    await screenshot('account-menu');
    // The current cortel asks nothing of the service.
    await menu().getByText('Maya’s cortel').click();
    expect((await requests('switchCortel')).length).toBe(0);
    await page.getByRole('button', { name: 'Switch cortel' }).click();
    await menu().getByText('Finch Studio').click();
    await eventually(() => page.locator('.cortel-name').textContent()).toBe('Finch Studio');
    expect(await page.evaluate(() => window.location.hash)).toBe('#/home');
    await open();
    await eventually(() => page.locator('.cortel-name').textContent()).toBe('Finch Studio');
  });

  test('the appearance choice changes the theme of the page and of the window', async () => {
    await openSignedIn();
    await page.getByRole('button', { name: 'Switch cortel' }).click();
    await menu().getByRole('menuitemradio', { name: 'Dark' }).click();
    await eventually(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
    const themes = await bridgeCalls('plugin:window|set_theme');
    expect(themes.at(-1)?.args).toEqual({ value: 'dark' });
  });

  test('adding a company cortel asks its name, creates it and opens its members', async () => {
    await openSignedIn('#/map');
    await page.getByRole('button', { name: 'Switch cortel' }).click();
    await menu().getByText('Add a cortel').click();
    const dialog = page.getByRole('dialog', { name: 'Add a cortel' });
    await dialog.waitFor();
    const create = dialog.getByRole('button', { name: 'Create' });
    expect(await create.isDisabled()).toBe(true);
    // The arrow keys move round the two kinds and choose as they go.
    await dialog.getByRole('radio', { name: /Just me/ }).focus();
    await page.keyboard.press('ArrowDown');
    expect(await dialog.getByRole('radio', { name: /My company/ }).getAttribute('aria-checked')).toBe('true');
    await page.keyboard.press('ArrowDown');
    expect(await dialog.getByRole('radio', { name: /Just me/ }).getAttribute('aria-checked')).toBe('true');
    await page.keyboard.press('ArrowUp');
    await screenshot('new-cortel');
    await dialog.getByPlaceholder('Your company’s name').fill('  Acme Tools  ');
    await create.click();
    await eventually(() => page.locator('.cortel-name').textContent()).toBe('Acme Tools');
    expect(await page.evaluate(() => window.location.hash)).toBe('#/settings/company/members');
    const [created] = await requests('createCortel');
    expect(created?.body).toEqual({ kind: 'company', region: 'us', separate: true, name: 'Acme Tools' });
  });

  test('the new-cortel dialog stays while it creates, and a refusal is shown under the form', async () => {
    await steer('script', { route: 'createCortel', status: 200, delayMs: 1500, times: 1 });
    await openSignedIn('#/map');
    await page.getByRole('button', { name: 'Switch cortel' }).click();
    await menu().getByText('Add a cortel').click();
    const dialog = page.getByRole('dialog', { name: 'Add a cortel' });
    await dialog.getByRole('radio', { name: /Just me/ }).click();
    await dialog.getByRole('button', { name: 'Create' }).click();
    await dialog.getByRole('button', { name: 'Creating…' }).waitFor();
    await page.keyboard.press('Escape');
    expect(await dialog.isVisible()).toBe(true);
    // A new personal cortel takes the person's name too; the window opens it on home.
    await eventually(() => page.evaluate(() => window.location.hash)).toBe('#/home');
    await dialog.waitFor({ state: 'detached' });

    await steer('script', { route: 'createCortel', status: 409, body: { error: 'too_many', message: 'You have enough cortels.' }, times: 1 });
    await page.getByRole('button', { name: 'Switch cortel' }).click();
    await menu().getByText('Add a cortel').click();
    await dialog.getByRole('radio', { name: /Just me/ }).click();
    await dialog.getByRole('button', { name: 'Create' }).click();
    await dialog.getByRole('alert').filter({ hasText: 'You have enough cortels.' }).waitFor();
  });

  test('signing out returns to sign-in, forgets the token and tells the quick bar', async () => {
    await openSignedIn('#/home');
    await page.getByRole('button', { name: 'Switch cortel' }).click();
    await menu().getByRole('menuitem', { name: 'Sign out' }).click();
    await page.getByRole('heading', { name: 'Sign in to Quillon' }).waitFor();
    expect(await page.evaluate(() => localStorage.getItem('qv.desktop.session'))).toBeNull();
    await eventually(async () => (await requests('signOut')).length).toBe(1);
    const told = await bridgeCalls('plugin:event|emit_to');
    expect(told.map((call) => call.args)).toContainEqual({ target: 'pip', event: 'pip-signed-out', payload: 'signed-out' });
  });
});

describe('commands from the desktop', () => {

  test('the tray opens the recorder and the panel, and says in the console what it cannot do', async () => {
    await openSignedIn('#/home');
    await emit('tray', 'record');
    await page.getByRole('dialog', { name: 'Record a meeting' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Record a meeting' }).waitFor({ state: 'detached' });
    await emit('tray', 'pip');
    await page.getByRole('dialog', { name: 'Ask or save' }).waitFor();
    await page.keyboard.press('Escape');
    await emit('tray', 'pause-recording');
    await emit('tray', 'dance');
    await emit('tray', 'record', false);
    await emit('tray', { not: 'a word' });
    await eventually(() => app.console).toEqual(
      expect.arrayContaining([
        'The tray asked to pause-recording, but no recording is open in this window to answer it',
        'Unknown command from the tray: dance',
      ]),
    );
    // A command meant for the other window never opens anything here.
    expect(await page.getByRole('dialog').count()).toBe(0);
  });

  test('"navigate" moves only inside the page', async () => {
    await openSignedIn('#/home');
    await emit('navigate', '#/settings/desktop');
    await page.getByRole('dialog', { name: 'Settings' }).waitFor();
    const origin = new URL(page.url()).origin;
    await emit('navigate', 'https://example.com/');
    await emit('navigate', 42);
    await eventually(() => page.evaluate(() => window.location.hash)).toBe('#https://example.com/');
    expect(new URL(page.url()).origin).toBe(origin);
    await page.getByText('This page isn’t here').waitFor();
  });
});
