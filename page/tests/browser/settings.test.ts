// The settings dialog in the built page, with the fake bridge as the desktop program and the
// loopback service: which tab an address shows to whom, the navigation's foot, the Desktop tab's
// switches and key, and the AI tools' guides.
import { describe, expect, test } from 'vitest';
import { desktopSettings, desktopStatus } from '../unit/desktop-records';
import { eventually, useAppPage } from './app-page';

/** Bridge answers a test leaves in the page's storage, for the fake program from its start. */
const ANSWERS_KEY = 'test.answers';

const app = useAppPage('settings', async (context) => {
  await context.addInitScript((key) => {
    const extra = localStorage.getItem(key);
    if (extra) Object.assign(window.fakeBridge.answers, JSON.parse(extra));
  }, ANSWERS_KEY);
});
const { page, bridgeCalls, emit, open, tokenFor, screenshot } = app;

const dialog = () => page.getByRole('dialog', { name: 'Settings' });
const shownTab = () => dialog().getAttribute('data-tab');
const hash = () => page.evaluate(() => window.location.hash);

async function go(to: string): Promise<void> {
  await page.evaluate((address) => {
    window.location.hash = address;
  }, to);
}

/** Opens the window signed in as Maya at `address`, the fake program answering `answers` too. */
async function openWith(address: string, answers: Record<string, unknown> = {}): Promise<void> {
  const token = await tokenFor('maya@example.com');
  await open();
  await page.evaluate(
    ([value, key, extra]) => {
      localStorage.setItem('qv.desktop.session', value);
      localStorage.setItem(key, extra);
    },
    [token, ANSWERS_KEY, JSON.stringify(answers)] as const,
  );
  await open(address);
  await page.locator('.cortel-name').waitFor();
}

const HOME = '/home/maya';
const CLAUDE_SETTINGS = `${HOME}/.claude/settings.json`;
const agreed = {
  state: 'on', agreedAt: '2026-12-01T10:00:00.000Z', pausedUntil: null, toReview: false,
  account: null, floor: null, historyFrom: null, historyEnded: null,
} as const;
const desktop = (change: Parameters<typeof desktopSettings>[0] = {}, status: Parameters<typeof desktopStatus>[0] = {}) => ({
  settings_get: desktopSettings(change),
  status_get: desktopStatus({ sentence: 'Quillon is on.', ...status }),
  watch_list: [
    { path: CLAUDE_SETTINGS, kind: 'claude_code', found: true, hook: true },
    { path: `${HOME}/Notes`, kind: 'folder', found: true },
  ],
  permission_status: { microphone: 'granted' },
  window_access: 'granted',
});

describe('the dialog', () => {
  test.each([
    { address: '#/settings/desktop', shown: 'desktop' },
    { address: '#/settings/chats', shown: 'about', missing: 'Chats' },
    { address: '#/settings/company/members', shown: 'about', missing: 'Company' },
    { address: '?cortel=company#/settings/company/members', shown: 'company' },
    { address: '#/settings/early-access', shown: 'about', missing: 'Early access' },
    { address: '#/settings/nowhere', shown: 'about' },
  ])('$address shows $shown', async ({ address, shown, missing }) => {
    await openWith(address);
    await dialog().waitFor();
    await eventually(shownTab).toBe(shown);
    if (missing) expect(await dialog().getByRole('navigation', { name: 'Settings' }).getByRole('link', { name: missing }).count()).toBe(0);
    expect(await hash()).toContain(address.split('#')[1]);
  });

  test('"developer" is corrected to the AI tools in place, and Escape keeps the page behind with its draft', async () => {
    await openWith('#/home');
    const box = page.getByRole('textbox', { name: 'Ask or save' }).first();
    await box.fill('half a thought');
    const before = await page.evaluate(() => history.length);
    await go('#/settings/developer');
    await eventually(hash).toBe('#/settings/tools');
    expect(await shownTab()).toBe('tools');
    expect(await page.evaluate(() => history.length)).toBe(before + 1);
    await expect.poll(() => dialog().getByRole('link', { name: 'AI tools', exact: true }).getAttribute('aria-current')).toBe('page');
    await page.keyboard.press('Escape');
    await eventually(hash).toBe('#/home');
    expect(await box.inputValue()).toBe('half a thought');
  });

  test('Sounds stays off after a reload, and Theme cycles through the three modes', async () => {
    await openWith('#/settings/about');
    await dialog().getByRole('switch', { name: 'Sounds' }).click();
    expect(await page.evaluate(() => localStorage.getItem('qv-sounds'))).toBe('off');
    await open('#/settings/about');
    await dialog().waitFor();
    expect(await dialog().getByRole('switch', { name: 'Sounds' }).getAttribute('aria-checked')).toBe('false');
    const theme = dialog().getByRole('button', { name: /^Theme/ });
    const seen: string[] = [];
    for (let step = 0; step < 4; step += 1) {
      seen.push((await theme.textContent()) ?? '');
      await theme.click();
    }
    expect(seen).toEqual(['ThemeMatch my computer', 'ThemeLight', 'ThemeDark', 'ThemeMatch my computer']);
    expect(await hash()).toBe('#/settings/about');
  });
});

describe('the Desktop tab', () => {
  const claudeSwitch = () => dialog().getByRole('switch', { name: 'Claude Code sessions' });

  test('turning Claude Code on shows the exact entry, and Cancel sends nothing', async () => {
    // The native side lays the entry out as text, as it is written into the file.
    const adds = JSON.stringify({ hooks: { SessionEnd: [{ hooks: [{ type: 'command', command: '/opt/quillon/quillon-helper session-end' }] }] } }, null, 2);
    await openWith('#/settings/desktop', {
      ...desktop(),
      hook_plan: { file: CLAUDE_SETTINGS, adds, fileExists: true, problem: null },
    });
    await claudeSwitch().click();
    const sheet = page.getByRole('dialog', { name: 'Save your Claude Code sessions?' });
    await sheet.waitFor();
    expect(await sheet.getByLabel('What Quillon adds to ~/.claude/settings.json').textContent()).toBe(adds);
    await screenshot('hook-sheet');
    await sheet.getByRole('button', { name: 'Cancel' }).click();
    await eventually(() => sheet.count()).toBe(0);
    expect(await bridgeCalls('source_set')).toEqual([]);
    expect(await claudeSwitch().getAttribute('aria-checked')).toBe('false');
  });

  test('turning Claude Code off needs no sheet and names the file', async () => {
    await openWith('#/settings/desktop', {
      ...desktop({ sources: { claude_code: agreed } }, { state: 'on', sources: { claude_code: 'on' } }),
      source_set: desktopStatus(),
    });
    await eventually(() => claudeSwitch().getAttribute('aria-checked')).toBe('true');
    await claudeSwitch().click();
    await page.getByText('Claude Code is off. Quillon’s entry is out of ~/.claude/settings.json.').waitFor();
    expect((await bridgeCalls('source_set')).map((call) => call.args)).toEqual([{ key: 'claude_code', on: false }]);
  });

  test('a place waiting to be kept has its switch off and no pause; while the account is checked nothing pauses', async () => {
    const key = `folder:${HOME}/Notes`;
    await openWith('#/settings/desktop', desktop({ sources: { [key]: { ...agreed, toReview: true } } }, { signedOut: true, state: 'paused', sources: { [key]: 'on' } }));
    const notes = dialog().getByRole('switch', { name: 'Notes' });
    await eventually(() => notes.isDisabled()).toBe(true);
    expect(await notes.getAttribute('aria-checked')).toBe('false');
    await dialog().getByRole('heading', { name: 'Keep reading these?' }).waitFor();
    await dialog().getByText('Quillon is paused while it checks your account').waitFor();
    expect(await dialog().getByRole('button', { name: /^(Pause|Resume)/ }).count()).toBe(0);
  });

  test.each([
    { keys: ['Control+Alt+KeyK'], saved: ['Control+Alt+KeyK'], shown: 'Ctrl+Alt+K' },
    { keys: ['Super+KeyK'], saved: ['Super+KeyK'], shown: 'Super+K' },
    { keys: ['Shift', 'Escape'], saved: [], shown: 'Alt+Space' },
  ])('pressing $keys while capturing saves $saved', async ({ keys, saved, shown }) => {
    const answer = saved[0] ?? 'Alt+Space';
    await openWith('#/settings/desktop', { ...desktop(), settings_set: desktopSettings({ talkKey: answer }) });
    const key = dialog().getByRole('button', { name: /^Talking key/ });
    await key.click();
    await eventually(() => key.textContent()).toBe('Press the new keys');
    for (const press of keys) await page.keyboard.press(press.replace('Super', 'Meta').replace('KeyK', 'k'));
    await eventually(async () => (await bridgeCalls('settings_set')).map((call) => (call.args.change as { talkKey: string }).talkKey)).toEqual(saved);
    await eventually(() => key.locator('.key-label').getAttribute('aria-label')).toBe(shown);
  });

  test('a refused key shows the program’s sentence and keeps capturing', async () => {
    await openWith('#/settings/desktop', desktop());
    const key = dialog().getByRole('button', { name: /^Talking key/ });
    await key.click();
    await page.keyboard.press('Control+Alt+k');
    await dialog().getByRole('alert').filter({ hasText: 'settings_set' }).waitFor();
    expect(await key.textContent()).toBe('Press the new keys');
  });

  test('a talk key another app holds is said in the home box, which leads to the key’s row to pick another', async () => {
    const taken = 'Another app already uses that key. Pick another one.';
    await openWith('#/home', {
      ...desktop(),
      talk_key_state: { talkKey: 'Alt+Space', refusal: taken },
      settings_set: desktopSettings({ talkKey: 'Control+Alt+KeyK' }),
    });
    const hint = page.locator('#box-hint');
    await eventually(() => hint.textContent()).toContain('can’t open this from other apps.');
    expect(await hint.locator('.key-label').getAttribute('aria-label')).toBe('Alt+Space');
    await hint.getByRole('button', { name: 'Choose another key' }).click();
    await eventually(shownTab).toBe('desktop');
    await dialog().getByRole('alert').filter({ hasText: taken }).waitFor();

    // The desktop gives the program the key picked next: the row says how to use it again.
    await page.evaluate(() => {
      window.fakeBridge.answers.talk_key_state = { talkKey: 'Control+Alt+KeyK', refusal: null };
    });
    await dialog().getByRole('button', { name: /^Talking key/ }).click();
    await page.keyboard.press('Control+Alt+k');
    await emit('desktop-settings', desktopSettings({ talkKey: 'Control+Alt+KeyK' }));
    await dialog().getByText('Tap it in any app to open the box. Hold it to talk.').waitFor();
    expect(await dialog().getByRole('alert').count()).toBe(0);
  });

  test('Calm motion is on and fixed while the system asks for reduced motion', async () => {
    await page.emulateMedia({ reducedMotion: 'reduce' });
    try {
      await openWith('#/settings/desktop', desktop({ calmMotion: false }));
      const calm = dialog().getByRole('switch', { name: 'Calm motion' });
      await eventually(() => calm.getAttribute('aria-checked')).toBe('true');
      expect(await calm.isDisabled()).toBe(true);
      await dialog().getByText('This computer is set to reduce motion, so Pip moves less either way.').waitFor();
    } finally {
      await page.emulateMedia({ reducedMotion: null });
    }
  });

  test('"Restart now" while a meeting is being saved says so until the saving is over', async () => {
    await openWith('#/settings/desktop', {
      ...desktop({}, { saving: true }),
      update_state: { version: '1.4.0', enabled: true, ready: { version: '1.5.0', notes: null, asked: false, installed: true } },
      update_restart: 'saving',
    });
    // The program's own offer of the update comes first.
    await page.getByRole('button', { name: 'Later' }).click();
    await dialog().getByText('Version 1.5.0 is installed. It starts when Quillon restarts.').waitFor();
    await dialog().getByRole('button', { name: 'Restart now' }).click();
    const saving = dialog().getByText('Quillon is still saving your meeting. Choose Restart now again in a moment.');
    await saving.waitFor();
    await emit('desktop-status', desktopStatus({ sentence: 'Quillon is on.' }));
    await eventually(() => saving.count()).toBe(0);
  });

  test('a helper program missing from the install is said in its row, never as a permission to grant', async () => {
    await openWith('#/settings/desktop', { ...desktop(), window_access: 'denied' });
    await dialog().getByRole('button', { name: 'Turn it on' }).waitFor();
    const recorder = 'Quillon’s recorder isn’t in this install (/opt/quillon/qv-audio): No such file or directory';
    const reader = 'Quillon’s window reader isn’t in this install (/opt/quillon/qv-window): No such file or directory';
    await page.evaluate(([audio, window_]) => {
      window.fakeBridge.fails.push({ cmd: 'permission_status', error: audio }, { cmd: 'window_access', error: window_ });
      window.dispatchEvent(new Event('focus'));
    }, [recorder, reader] as const);
    await dialog().getByRole('alert').filter({ hasText: recorder }).waitFor();
    await dialog().getByRole('alert').filter({ hasText: reader }).waitFor();
    expect(await dialog().getByRole('button', { name: 'Turn it on' }).count()).toBe(0);
    expect(await dialog().getByText('Allow it in your desktop’s sound settings', { exact: false }).count()).toBe(0);
  });

  test('the window gaining focus reads the places and the microphone again', async () => {
    await openWith('#/settings/desktop', desktop());
    await dialog().getByText('Microphone').waitFor();
    await screenshot('desktop');
    const counts = async () => [(await bridgeCalls('watch_list')).length, (await bridgeCalls('permission_status')).length];
    const [places, microphone] = await counts();
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await eventually(async () => {
      const [placesNow, microphoneNow] = await counts();
      return placesNow! > places! && microphoneNow! > microphone!;
    }).toBe(true);
  });
});

describe('the AI tools tab', () => {
  test('"Copy as a prompt" copies the first line as a lead-in and each command on its own line', async () => {
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    await openWith('#/settings/tools/cc');
    await dialog().getByRole('button', { name: 'Copy as a prompt' }).click();
    await screenshot('claude-code');
    await eventually(() => page.evaluate(() => navigator.clipboard.readText())).toBe(
      'Add Quillon to Claude Code for me. Run these in your terminal, one after the other:\n' +
        'claude plugin marketplace add quillonhq/claude-plugins\nclaude plugin install quillon@quillonhq\n' +
        'Then tell me how to sign in.',
    );
  });

  test('the install links carry the cortel’s address, and an unknown tool gets the other tools’ guide', async () => {
    await openWith('#/settings/tools/cursor');
    const cursor = await dialog().getByRole('link', { name: 'Add to Cursor' }).getAttribute('href');
    const cursorQuery = new URLSearchParams(cursor!.slice('cursor://anysphere.cursor-deeplink/mcp/install?'.length));
    expect(cursor!.startsWith('cursor://anysphere.cursor-deeplink/mcp/install?')).toBe(true);
    expect(cursorQuery.get('name')).toBe('quillon');
    const cursorConfig = JSON.parse(atob(cursorQuery.get('config')!)) as { url: string };
    expect(cursorConfig.url).toMatch(/\/mcp\/maya$/);
    await go('#/settings/tools/vscode');
    const vscode = await dialog().getByRole('link', { name: 'Add to VS Code' }).getAttribute('href');
    expect(vscode!.startsWith('vscode:mcp/install?')).toBe(true);
    expect(JSON.parse(decodeURIComponent(vscode!.slice('vscode:mcp/install?'.length)))).toEqual({ name: 'quillon', type: 'http', url: cursorConfig.url });
    await go('#/settings/tools');
    await dialog().getByRole('heading', { name: 'Connected' }).waitFor();
    await screenshot('tools');
    await go('#/settings/tools/nonsense');
    await dialog().getByRole('heading', { name: 'Connect another tool' }).waitFor();
    await dialog().getByRole('link', { name: 'The guide for other AI tools' }).waitFor();
  });

  test('"Check it works" looks five times a second apart, then asks to finish signing in', async () => {
    await page.clock.install();
    await openWith('#/settings/tools/codex');
    await app.steer('requests', {}, 'DELETE');
    await dialog().getByRole('button', { name: 'Check it works' }).click();
    await dialog().getByText('Checking…').waitFor();
    for (let tries = 1; tries < 5; tries += 1) {
      await eventually(async () => (await app.requests('checkConnection')).length).toBe(tries);
      await page.clock.runFor(1000);
    }
    await dialog().getByText('Codex isn’t connected yet. Finish signing in, then check again.').waitFor();
    expect((await app.requests('checkConnection')).length).toBe(5);
  });
});
