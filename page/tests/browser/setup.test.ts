// The set-up wizard of a new account in the page as the app ships it, in Debian's Chromium: the
// fake program answers the set-up commands, the loopback service the set-up routes. Found, the
// plan, Set up with one tool failing and tried again, Continue, About you drafted by the local
// reader while the person types, saved; where a kept record opens it; a failed look and a
// session gone.
import { describe, expect, test } from 'vitest';
import { eventually, useAppPage } from './app-page';

/** What the fake program answers from the start: left in the page's storage by each test. */
const BRIDGE_KEY = 'qv.test.bridge';
const SALT = 'setup-test-salt';

const app = useAppPage('setup', async (context) => {
  await context.addInitScript((key) => {
    const given = localStorage.getItem(key);
    if (!given) return;
    const { answers, fails, held } = JSON.parse(given) as { answers: Record<string, unknown>; fails: []; held: string[] };
    Object.assign(window.fakeBridge.answers, answers);
    window.fakeBridge.fails.push(...fails);
    window.fakeBridge.held.push(...held);
  }, BRIDGE_KEY);
});
const { page, steer, requests, bridgeCalls } = app;

const tool = (id: string, name: string, more: Record<string, unknown> = {}) => ({
  tool: id, name, found: true, folder: `/home/ada/.${id}`, command: `/usr/bin/${id}`, version: null, verified: true, sessions: 0, problem: null, ...more,
});
const QUILLON = { key: 'p-quillon', label: 'quillon', folder: '/home/ada/quillon', sessions: 3, lastAt: '2026-12-10T10:00:00Z', tools: ['claude_code', 'codex'] };
const GARDEN = { key: 'p-garden', label: 'garden', folder: '/home/ada/garden', sessions: 1, lastAt: '2026-11-02T08:00:00Z', tools: ['codex'] };
const FOUND = {
  available: true,
  reason: null,
  computerName: 'ada-laptop',
  tools: [
    tool('claude_code', 'Claude Code', { version: '2.1.3 (Claude Code)', sessions: 3 }),
    tool('codex', 'Codex', { sessions: 1, verified: false }),
    tool('cursor', 'Cursor', { problem: 'Cursor’s settings file is not valid JSON.' }),
    tool('antigravity', 'Antigravity', { found: false, folder: null, command: null }),
  ],
  projects: [QUILLON, GARDEN],
};
const result = (id: string) => ({ tool: id, alreadyConnected: false, server: 'command', hooks: true, skills: ['quillon-recall'], byHand: null, verified: true });
const record = { account: '', cortelId: '', helper: '/h', server: 'command', hooks: true, skills: [], skillHashes: {}, madeFolders: [] };
const status = (id: string, more: Record<string, unknown> = {}) => ({ tool: id, name: id, record, keyStored: true, needsAgreement: false, ...more });
const READY = { kind: 'ready', agent: 'claude_code', version: '2.1.3', agents: [{ agent: 'claude_code', state: 'ready', detail: '' }] };
const DRAFT = { whatYouDo: 'I build a desktop companion.', workingOn: 'The set-up wizard.', howAiHelps: 'Answer in bullet points.' };

/** A person who has just made an account on this computer, and the fake program around them. */
const BRIDGE = {
  setup_find: FOUND,
  setup_plan: [],
  setup_apply_tool: result('claude_code'),
  setup_status: [],
  setup_revokes: [],
  setup_revoked: null,
  reader_probe: READY,
  reader_read: [DRAFT],
  sources_history: true,
  session_files: [],
  codex_sessions: { dir: null, files: [] },
  setup_rules_files: [],
};

interface Bridge {
  answers?: Record<string, unknown>;
  fails?: { cmd: string; when?: Record<string, unknown>; error: string }[];
  held?: string[];
}

interface Person {
  token: string;
  account: string;
  progressKey: string;
}

/** Signs a new person in, opens the first run and waits for the wizard's first heading. */
async function openWizard(bridge: Bridge = {}, kept: unknown = null): Promise<Person> {
  const { token, account, cortelId } = await app.accountFor('ada@example.com', SALT);
  const progressKey = `qv.desktop.setup.progress.${account}.${cortelId}`;
  const given = JSON.stringify({ answers: { ...BRIDGE, ...bridge.answers }, fails: bridge.fails ?? [], held: bridge.held ?? [] });
  await app.open();
  await app.remember({
    'qv.desktop.session': token,
    'qv.desktop.account.salt': SALT,
    [BRIDGE_KEY]: given,
    ...(kept === null ? {} : { [progressKey]: JSON.stringify(kept) }),
  });
  await app.open('?onboarding=1');
  return { token, account, progressKey };
}

const heading = () => page.getByRole('heading', { level: 1 });
const focusedHeading = () => page.evaluate(() => (document.activeElement?.tagName === 'H1' ? document.activeElement.textContent : null));
const button = (name: string) => page.getByRole('button', { name, exact: true });
const checkbox = (name: string) => page.getByRole('checkbox', { name });
const kept = (person: Person) => page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? 'null') as Record<string, unknown> | null, person.progressKey);
const appliedTools = async () => (await bridgeCalls('setup_apply_tool')).map((call) => (call.args.request as { tool: string }).tool);

describe('the set-up wizard', () => {
  // The whole first run in one test: on a loaded machine it takes well over the usual minute.
  test('found, the plan, Set up with a tool failing, tried again, Continue, About you and saved', async () => {
    const person = await openWizard({
      fails: [{ cmd: 'setup_apply_tool', when: { request: { tool: 'codex' } }, error: 'Codex’s config.toml is read-only.' }],
      held: ['reader_read'],
    });
    await eventually(focusedHeading).toBe('Found on this computer');
    const tools = page.locator('.setup-tools li');
    expect(await tools.allTextContents()).toEqual([
      'Claude Code Version 2.1.3 · 3 sessions in the last 30 days',
      'Codex 1 session in the last 30 days · Not tried on a real computer yet',
      'Cursor 0 sessions in the last 30 daysCursor’s settings file is not valid JSON.',
    ]);
    expect(await page.getByText('Not found: Antigravity.').count()).toBe(1);
    // Each row carries the tool's logo and its version number once; a tool with a problem cannot be
    // ticked. Dates read day first, as on every other view.
    expect(await tools.locator('.app-icon img').count()).toBe(3);
    expect(await checkbox('Cursor').isDisabled()).toBe(true);
    expect(await page.locator('.setup-projects li').allTextContents()).toEqual([
      'quillon 3 sessions · last 10 Dec · Claude Code, Codex',
      'garden 1 session · last 2 Nov · Codex',
    ]);
    expect(await page.getByText('Claude Code, your own coding assistant, does the reading, on your own plan.', { exact: false }).count()).toBe(1);

    // The plan is asked for the tools to set up, and again when they change.
    await button('Show exactly what changes').click();
    await eventually(async () => (await bridgeCalls('setup_plan')).map((call) => call.args.tools)).toEqual([['claude_code', 'codex']]);
    await checkbox('Claude Code').uncheck();
    await checkbox('Codex').uncheck();
    expect(await button('Set up').isDisabled()).toBe(true);
    expect(await page.getByText('Tick a tool to set up.').count()).toBe(1);
    expect(await page.getByText('Tick a tool to see what changes.').count()).toBe(1);
    await checkbox('Codex').check();
    await checkbox('Claude Code').check();
    await eventually(async () => (await bridgeCalls('setup_plan')).map((call) => call.args.tools)).toEqual([
      ['claude_code', 'codex'], ['codex'], ['codex'], ['claude_code', 'codex'],
    ]);
    await checkbox('garden').uncheck();

    await button('Set up').click();
    await eventually(focusedHeading).toBe('Setting up');
    await page.getByText('Codex · Not set up').waitFor();
    expect(await page.locator('.setup-outcomes li').allTextContents()).toEqual([
      'Claude Code · Connected · Hooks added · 1 skill added',
      'Codex · Not set upCodex’s config.toml is read-only. Quillon’s entries for Codex were not written.',
    ]);
    // Registered in the order ticked, agreed once, connected one by one; the failed tool's key is revoked.
    expect((await requests('registerCaptureSource')).map((request) => (request.body as { key: string }).key)).toEqual(['claude_code', 'codex']);
    expect(await requests('agreeDesktopSetup')).toHaveLength(1);
    expect((await requests('mintDesktopToolKey')).map((request) => request.path)).toEqual([
      '/v1/desktop/tools/claude_code/key', '/v1/desktop/tools/codex/key',
    ]);
    expect((await requests('revokeDesktopToolKey')).map((request) => request.path)).toEqual(['/v1/desktop/tools/codex/key']);
    const [first] = await bridgeCalls('setup_apply_tool');
    expect(first?.args.request).toMatchObject({ tool: 'claude_code', account: person.account, leftOut: [{ key: 'p-garden', label: 'garden' }] });
    expect(String((first?.args.request as { cortelAddress: string }).cortelAddress)).toMatch(/^https:\/\//);
    expect(await kept(person)).toMatchObject({
      step: 'setting_up', computerName: 'ada-laptop', kept: [QUILLON], leftOut: [{ key: 'p-garden', label: 'garden' }],
      outcomes: [{ tool: 'claude_code', ok: true }, { tool: 'codex', ok: false, step: 'entries' }],
    });
    // No key reaches the page's console or the kept record.
    expect(JSON.stringify(await kept(person))).not.toMatch(/qvk_/);
    expect(app.console.join('\n')).not.toMatch(/qvk_/);

    // Only the tool that failed is tried again.
    await page.evaluate(() => (window.fakeBridge.fails = []));
    await button('Try the tools that failed again').click();
    await page.getByText('Codex · Connected · Hooks added · 1 skill added').waitFor();
    expect(await appliedTools()).toEqual(['claude_code', 'codex', 'codex']);
    expect(await button('Try the tools that failed again').count()).toBe(0);
    await eventually(async () => (await kept(person))?.outcomes).toMatchObject([{ ok: true }, { ok: true }]);

    await button('Continue').click();
    await eventually(focusedHeading).toBe('About you');
    expect((await kept(person))?.step).toBe('about');
    await page.getByText('Drafting from your projects…').waitFor();
    // The person writes one answer while the reader is still drafting: the draft fills the others.
    await page.getByRole('textbox', { name: 'What do you do?' }).fill('I look after the build.');
    await page.evaluate(() => window.fakeBridge.release('reader_read'));
    await eventually(() => page.getByRole('textbox', { name: 'What are you working on?' }).inputValue()).toBe(DRAFT.workingOn);
    expect(await page.getByRole('textbox', { name: 'What do you do?' }).inputValue()).toBe('I look after the build.');
    expect(await button('In bullet points').getAttribute('aria-pressed')).toBe('true');
    await app.screenshot('about-you');

    await button('Continue').click();
    await page.waitForURL(/#\/home$/);
    const [saved] = await requests('saveDesktopAboutYou');
    expect(saved?.body).toEqual({ whatYouDo: 'I look after the build.', workingOn: DRAFT.workingOn, howAiHelps: DRAFT.howAiHelps });
    expect(await kept(person)).toBeNull();
  }, 180_000);

  test('a kept record opens where the wizard was, a missing key is made again, a failed one is told', async () => {
    const outcomes = [{ tool: 'claude_code', ok: true, result: result('claude_code') }, { tool: 'codex', ok: true, result: result('codex') }];
    const record = { step: 'about', agreedAt: '2026-12-16T20:00:00.000Z', computerName: 'ada-laptop', outcomes, kept: [QUILLON], leftOut: [] };
    await steer('script', { route: 'mintDesktopToolKey', status: 503, body: { error: 'busy', message: 'The service is busy.' } });
    await openWizard({ answers: { setup_status: [status('claude_code'), status('codex', { keyStored: false })] } }, record);
    await eventually(focusedHeading).toBe('Setting up');
    expect(await page.getByRole('alert').allTextContents()).toContain(
      'Quillon could not make new keys for these tools after you signed in again. Claude Code: The service is busy.',
    );
    expect(await bridgeCalls('setup_find')).toEqual([]);

    // Every key still stored: straight back to About you.
    await openWizard({ answers: { setup_status: [status('claude_code'), status('codex')] } }, record);
    await eventually(focusedHeading).toBe('About you');
    expect(await bridgeCalls('setup_find')).toEqual([]);
  });

  test.each([
    ['a tool that needs agreement again forgets the record', { setup_status: [status('codex', { needsAgreement: true })] }, 'Found on this computer'],
    ['a reader that cannot read yet leaves About you empty', { reader_probe: { kind: 'none', reason: 'Claude Code is not signed in.', agents: [{ agent: 'claude_code', state: 'cannot_answer', detail: '' }] } }, 'About you'],
  ])('%s', async (_, answers, shown) => {
    const record = { step: 'about', agreedAt: 'x', computerName: 'c', outcomes: [{ tool: 'codex', ok: true, result: result('codex') }], kept: [QUILLON], leftOut: [] };
    const person = await openWizard({ answers: { setup_status: [status('codex')], ...answers } }, record);
    await eventually(focusedHeading).toBe(shown);
    if (shown === 'Found on this computer') {
      expect(await kept(person)).toBeNull();
      return;
    }
    await page.getByText('Claude Code is not signed in. Reading waits until it can, and About you is left for you to fill in.').waitFor();
    expect(await page.getByRole('textbox', { name: 'What do you do?' }).inputValue()).toBe('');
    expect(await button('Continue').isDisabled()).toBe(true);
    expect(await bridgeCalls('reader_read')).toEqual([]);
  });

  test('no tool found leaves the wizard for the first run', async () => {
    await openWizard({ answers: { setup_find: { ...FOUND, tools: FOUND.tools.map((each) => ({ ...each, found: false })) } } });
    await page.locator('[data-view="Get started"]').waitFor();
  });

  test('a look that could not reach the service offers Try again', async () => {
    await page.route('**/v1/areas', (route) => route.abort('internetdisconnected'));
    await openWizard();
    await page.getByText('Quillon could not look for your coding tools. No connection.').waitFor();
    expect(await focusedHeading()).toBe('Found on this computer');
    await page.unroute('**/v1/areas');
    await button('Try again').click();
    await checkbox('Claude Code').waitFor();
    expect(await bridgeCalls('setup_find')).toHaveLength(2);
  });

  test('a session gone shows the signed-out screen, whose Sign in leaves for the sign-in', async () => {
    await steer('script', { route: 'listAreas', status: 401, body: { error: 'unauthorized', message: 'Sign in to go on.' } });
    await openWizard();
    await eventually(focusedHeading).toBe('You were signed out');
    expect(await page.getByText('Set-up stopped and the keys it made are gone. Sign in again to carry on from where you were.').count()).toBe(1);
    await button('Sign in').click();
    await heading().filter({ hasText: 'Sign in to Quillon' }).waitFor();
  });
});
