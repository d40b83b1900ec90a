// The quick bar's page ("index.html?pip=1") as its window loads it, over the fake bridge and the
// loopback service: its bubble and card in both themes, the window in front going with a
// question or saved on its own, and the signed-out card.
import { describe, expect, test } from 'vitest';
import { eventually, useAppPage } from './app-page';

/** Bridge answers a test leaves in the page's storage, for the fake program from its start. */
const BRIDGE_KEY = 'qv.test.bridge';

const app = useAppPage('pip', async (context) => {
  await context.addInitScript((key) => {
    const extra = localStorage.getItem(key);
    if (extra) Object.assign(window.fakeBridge.answers, JSON.parse(extra));
  }, BRIDGE_KEY);
});
const { page, open, tokenFor, requests, bridgeCalls, emit, screenshot } = app;

const settings = {
  showPip: true, hideWhenIdle: false, pinned: false, talkKey: 'Ctrl+Alt+K', sounds: false, calmMotion: true, voiceLanguage: 'auto',
  voiceScript: 'native', readAloud: false, pipPlace: null, sources: {}, pausedUntil: null, pausedOpen: false, sourcesSince: null,
  held: {}, setAside: {}, accountsSeen: [], openAtLogin: false, loginAskedAt: null, windowApps: {},
};

const readOffer = {
  state: 'read', app: 'Firefox', bundleId: 'firefox', title: 'Quarterly plan', url: 'https://example.com/plan?token=abc&page=2#top',
  selection: false, text: 'Lunch moves to noon.\nThe forecast is in pounds.', truncated: false,
};

/** The quick bar's page, signed in as Maya unless `signedIn` is false, with the window in front `offer`. */
async function openQuickBar({ offer = readOffer as unknown, theme = 'light', signedIn = true } = {}) {
  const token = signedIn ? await tokenFor('maya@example.com') : null;
  await open();
  await page.evaluate(
    ({ key, answers, token }) => {
      localStorage.setItem(key, JSON.stringify(answers));
      if (token) localStorage.setItem('qv.desktop.session', token);
    },
    {
      key: BRIDGE_KEY,
      token,
      answers: {
        settings_get: settings,
        status_get: { state: 'on', pausedUntil: null, waiting: false, signedOut: false, holding: false, sources: {}, sentence: 'Quillon is on.', saving: false },
        pip_avatar: null,
        pip_fit: { left: false, above: true },
        pip_focus: null,
        pip_rest: null,
        window_offer: offer,
        window_read: offer,
        'plugin:window|get_all_windows': ['main', 'pip'],
        'plugin:window|unminimize': null,
        'plugin:window|show': null,
        'plugin:window|set_focus': null,
      },
    },
  );
  await open(`?pip=1&theme=${theme}`);
  // The talk key is heard once the view for the session is up.
  if (signedIn) await page.getByRole('button', { name: 'Pip' }).waitFor();
  else await page.locator('button[title="Sign in to Quillon"]').waitFor();
}

async function tap(): Promise<void> {
  await emit('pip-key', true);
  await emit('pip-key', false);
}

const card = () => page.locator('.pw-card');
const box = () => page.locator('#qp-in');

describe('the quick bar’s page', () => {
  test.each(['light', 'dark'])('the bubble, and the card the talk key opens, in the %s theme', async (theme) => {
    await openQuickBar({ theme });
    await screenshot(`bubble-${theme}`);
    await tap();
    await card().waitFor();
    await eventually(() => page.evaluate(() => document.activeElement?.id)).toBe('qp-in');
    await expect.soft(page.getByRole('button', { name: /Window: Firefox - Quarterly plan/ }).getAttribute('aria-pressed')).resolves.toBe('true');
    await screenshot(`card-${theme}`);
    const transparent = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    expect(transparent).toBe('rgba(0, 0, 0, 0)');
  });

  test('an attached window goes with the next question, its address cleaned', async () => {
    await openQuickBar();
    await tap();
    await page.getByRole('button', { name: /Window: Firefox/ }).waitFor();
    await box().fill('When is lunch?');
    await box().press('Enter');
    await eventually(async () => (await requests('ask')).length).toBe(1);
    const [asked] = await requests('ask');
    expect((asked!.body as { window?: unknown }).window).toEqual({
      app: 'Firefox',
      title: 'Quarterly plan',
      url: 'https://example.com/plan?page=2',
      text: 'Lunch moves to noon.\nThe forecast is in pounds.',
    });
  });

  test('"Save this window" saves it through the service and the card stays open', async () => {
    await openQuickBar();
    await tap();
    await page.getByRole('button', { name: 'Save this window' }).click();
    await eventually(async () => (await requests('saveWindow')).length).toBe(1);
    const [saved] = await requests('saveWindow');
    expect(saved!.body).toMatchObject({ app: 'Firefox', title: 'Quarterly plan', selection: false });
    await page.getByText('Saved from Firefox: Quarterly plan').waitFor();
    expect(await card().count()).toBe(1);
  });

  test('with the session refused, the talk key shows the signed-out card, and Sign in opens the main window', async () => {
    await openQuickBar({ signedIn: false });
    await tap();
    await page.getByText('You’re signed out. Sign in to ask or save.').waitFor();
    await screenshot('signed-out');
    await page.getByRole('button', { name: /Sign in/ }).click();
    await eventually(async () => (await bridgeCalls('plugin:event|emit_to')).map((call) => call.args.payload)).toContain('#/home');
  });
});
