// The set-up wizard's main path over a set-up service whose answers the test writes: found, Set
// up, Setting up, Continue, About you, saved; where it opens from a kept record; and the failures
// each step tells and lets the person try again.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { fakeClient } from '../../../tests/unit/fake-client';
import { ApiError } from '../../api/client';
import type { Session } from '../../api/records';
import { type AppHost, AppHostContext } from '../../bridge/host';
import type { Found, ToolResult } from '../../bridge/records';
import type { SetupProgress, SetupService } from '../../domain/setup/service';
import { SetupWizard } from './SetupWizard';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Dates are read in the session's zone: in Auckland the project's last session was on 11 Dec.
const SESSION = { user: { id: 'u1' }, cortel: { id: 'c1' }, onboarded: false, now: '2026-12-18T10:30:00Z', timeZone: 'Pacific/Auckland' } as unknown as Session;
const PROJECT = { key: 'k1', label: 'quillon', folder: '/home/m/quillon', sessions: 4, lastAt: '2026-12-10T12:00:00Z', tools: ['claude_code' as const] };
const FOUND: Found = {
  available: true,
  reason: null,
  computerName: 'box',
  tools: [
    { tool: 'claude_code', name: 'Claude Code', found: true, folder: '/h/.claude', command: '/bin/claude', version: '2.1.348 (Claude Code)', verified: true, sessions: 4, problem: null },
    { tool: 'codex', name: 'Codex', found: true, folder: null, command: '/bin/codex', version: null, verified: false, sessions: 0, problem: 'codex --version did not answer' },
    { tool: 'cursor', name: 'Cursor', found: false, folder: null, command: null, version: null, verified: false, sessions: 0, problem: null },
    { tool: 'antigravity', name: 'Antigravity', found: false, folder: null, command: null, version: null, verified: false, sessions: 0, problem: null },
  ],
  projects: [PROJECT],
};
const RESULT: ToolResult = { tool: 'claude_code', alreadyConnected: false, server: 'command', hooks: true, skills: ['a', 'b'], byHand: null, verified: true };
const DRAFT = { whatYouDo: 'I build Quillon.', workingOn: 'The set-up.', howAiHelps: 'Answer in bullet points.' };

let kept: SetupProgress | null;
let setup: SetupService;
let opened: number;
let leftAlone: number;

const flush = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });

function service(): SetupService {
  return {
    find: vi.fn(async () => FOUND),
    plan: vi.fn(async () => []),
    apply: vi.fn(async () => ({ agreedAt: '2026-12-16T20:00:00Z', outcomes: [{ tool: 'claude_code' as const, ok: true as const, result: RESULT }] })),
    status: vi.fn(async () => []),
    reconnect: vi.fn(async () => ({ outcomes: [], needsAgreement: [] })),
    reader: vi.fn(async () => ({ kind: 'ready' as const, agent: 'Claude Code' })),
    history: vi.fn(async () => 'thirty_days' as const),
    digest: vi.fn(async () => ({ projects: [], typedLines: [], rulesFiles: [] })),
    draftAboutYou: vi.fn(async () => DRAFT),
    saveAboutYou: vi.fn(async () => ({ sections: [], session: SESSION })),
    progress: {
      get: vi.fn(async () => kept),
      set: vi.fn(async (_who, record: SetupProgress | null) => void (kept = record)),
    },
    reading: vi.fn(async () => null),
  } as unknown as SetupService;
}

async function show() {
  const api = fakeClient();
  api.answer('listAreas', () => ({ areas: [{ name: 'Work', writable: true }, { name: 'Shared', writable: false }], projects: [] }));
  const host: AppHost = { setup, signedOut: vi.fn() };
  render(
    <AppHostContext.Provider value={host}>
      <SetupWizard client={api.client} session={SESSION} onOpen={() => (opened += 1)} onNotNow={() => (leftAlone += 1)} />
    </AppHostContext.Provider>,
  );
  await flush();
  return host;
}

const heading = () => screen.getByRole('heading', { level: 1 });

beforeEach(() => {
  kept = null;
  opened = 0;
  leftAlone = 0;
  setup = service();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('the set-up wizard', () => {
  test('found, Set up, Continue and About you, each heading taking the focus', async () => {
    await show();
    expect(heading().textContent).toBe('Found on this computer');
    expect(document.activeElement).toBe(heading());
    // A tool with a problem cannot be ticked; one not found is only named.
    expect(screen.getByRole('checkbox', { name: 'Claude Code' })).toHaveProperty('checked', true);
    expect(screen.getByRole('checkbox', { name: 'Codex' })).toHaveProperty('disabled', true);
    expect(screen.getByText('Not found: Cursor, Antigravity.')).toBeTruthy();
    expect(screen.getByText(/Every area you can add to: Work\./)).toBeTruthy();
    // The tool's name once, its version number once, and the day as every view writes it.
    expect(screen.getByText('Version 2.1.348 · 4 sessions in the last 30 days')).toBeTruthy();
    expect(screen.getByText('4 sessions · last 11 Dec · Claude Code')).toBeTruthy();

    fireEvent.click(screen.getByRole('checkbox', { name: 'Claude Code' }));
    expect(screen.getByRole('button', { name: 'Set up' })).toHaveProperty('disabled', true);
    expect(screen.getByText('Tick a tool to set up.')).toBeTruthy();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Claude Code' }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'quillon' }));

    fireEvent.click(screen.getByRole('button', { name: 'Set up' }));
    await flush();
    expect(setup.apply).toHaveBeenCalledTimes(1);
    expect(setup.apply).toHaveBeenCalledWith({
      who: { userId: 'u1', cortelId: 'c1' }, computerName: 'box', tools: ['claude_code'], leftOut: [{ key: 'k1', label: 'quillon' }],
    });
    expect(heading().textContent).toBe('Setting up');
    expect(document.activeElement).toBe(heading());
    expect(screen.getByText('Claude Code · Connected · Hooks added · 2 skills added')).toBeTruthy();
    expect(kept).toMatchObject({ step: 'setting_up', computerName: 'box', kept: [], leftOut: [{ key: 'k1', label: 'quillon' }] });

    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await flush();
    expect(heading().textContent).toBe('About you');
    expect(kept?.step).toBe('about');
    expect(screen.getByRole('button', { name: 'In bullet points' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByText(/^A first draft from your projects\./)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await flush();
    expect(setup.saveAboutYou).toHaveBeenCalledWith(DRAFT);
    expect([opened, kept]).toEqual([1, null]);
  });

  test('the plan view is asked again when the tools change, and shows each entry', async () => {
    setup.plan = vi.fn(async () => [{
      tool: 'claude_code' as const, name: 'Claude Code', verified: true, alreadyConnected: false, byHand: null, sessionEnd: true, problem: null,
      entries: [{ kind: 'server' as const, how: 'file' as const, file: '/h/.claude.json', command: null, adds: '{"quillon":{}}', fileExists: true, problem: null, note: null }],
    }]);
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Show exactly what changes' }));
    await flush();
    expect(setup.plan).toHaveBeenLastCalledWith(['claude_code']);
    expect(screen.getByText('/h/.claude.json · This file exists. A copy is kept before anything is added.', { exact: false })).toBeTruthy();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Claude Code' }));
    expect(screen.getByText('Tick a tool to see what changes.')).toBeTruthy();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Claude Code' }));
    await flush();
    expect(setup.plan).toHaveBeenCalledTimes(2);
    expect(screen.getByRole('button', { name: 'Hide what changes' })).toBeTruthy();
  });

  test.each([
    ['no tool found', { ...FOUND, tools: FOUND.tools.map((tool) => ({ ...tool, found: false })) }],
    ['discovery unavailable', { ...FOUND, available: false }],
  ])('with %s it leaves at once', async (_, found) => {
    setup.find = vi.fn(async () => found);
    await show();
    expect(leftAlone).toBe(1);
  });

  test('a kept record whose tools still have their keys opens on About you, keeping an edit when the draft lands', async () => {
    kept = { step: 'about', agreedAt: 'x', computerName: 'box', outcomes: [{ tool: 'claude_code', ok: true, result: RESULT }], kept: [PROJECT], leftOut: [] };
    let land: (answers: typeof DRAFT) => void = () => {};
    setup.draftAboutYou = vi.fn(() => new Promise<typeof DRAFT>((resolve) => (land = resolve)));
    await show();
    expect(heading().textContent).toBe('About you');
    expect(setup.find).not.toHaveBeenCalled();
    fireEvent.change(screen.getByRole('textbox', { name: 'What do you do?' }), { target: { value: 'Mine.' } });
    land(DRAFT);
    await flush();
    expect(screen.getByRole('textbox', { name: 'What do you do?' })).toHaveProperty('value', 'Mine.');
    expect(screen.getByRole('textbox', { name: 'What are you working on?' })).toHaveProperty('value', DRAFT.workingOn);
  });

  test.each([
    ['the draft brought no words', () => (setup.draftAboutYou = vi.fn(async () => ({ whatYouDo: '', workingOn: ' ', howAiHelps: '' })))],
    ['the draft failed', () => (setup.draftAboutYou = vi.fn().mockRejectedValue(new Error('The reader stopped.')))],
    ['the reader cannot read yet', () => (setup.reader = vi.fn(async () => ({ kind: 'none' as const, exists: true, reason: 'Claude Code has not been tested as a reader' })))],
  ])('About you says nothing of a draft when %s', async (_, arrange) => {
    kept = { step: 'about', agreedAt: 'x', computerName: 'box', outcomes: [{ tool: 'claude_code', ok: true, result: RESULT }], kept: [PROJECT], leftOut: [] };
    arrange();
    await show();
    expect(heading().textContent).toBe('About you');
    expect(screen.queryByText(/first draft/)).toBeNull();
    expect(screen.getByText('Fill in all three to continue.')).toBeTruthy();
  });

  test('a signed-out failure shows the signed-out screen, whose button signs out', async () => {
    setup.find = vi.fn(async () => {
      throw new ApiError(401, 'getSession', { error: 'signed_out', message: 'No session on this computer.' });
    });
    const host = await show();
    expect(heading().textContent).toBe('You were signed out');
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(host.signedOut).toHaveBeenCalled();
  });

  test('a kept record that cannot be checked shows the load error, and Try again looks again', async () => {
    kept = { step: 'setting_up', agreedAt: 'x', computerName: 'box', outcomes: [{ tool: 'claude_code', ok: true, result: RESULT }], kept: [], leftOut: [] };
    setup.status = vi.fn().mockRejectedValueOnce(new Error('The set-up records could not be read.')).mockResolvedValue([]);
    await show();
    expect(heading().textContent).toBe('Found on this computer');
    expect(screen.getByRole('alert').textContent).toBe('Quillon could not look for your coding tools. The set-up records could not be read.');
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await flush();
    expect(heading().textContent).toBe('Setting up');
    expect(setup.status).toHaveBeenCalledTimes(2);
  });

  test('a failed retry, draft and save each say so and can be tried again', async () => {
    const failed = { tool: 'codex' as const, ok: false as const, error: 'No key.', step: 'key' as const };
    kept = { step: 'setting_up', agreedAt: 'x', computerName: 'box', outcomes: [{ tool: 'claude_code', ok: true, result: RESULT }, failed], kept: [PROJECT], leftOut: [] };
    setup.apply = vi.fn(async () => {
      throw new ApiError(409, 'agreeDesktopSetup', { error: 'conflict', message: 'Agree first.' });
    });
    setup.draftAboutYou = vi.fn().mockRejectedValueOnce(new TypeError('Failed to fetch')).mockResolvedValue(DRAFT);
    setup.saveAboutYou = vi.fn().mockRejectedValueOnce(new ApiError(500, 'saveDesktopAboutYou', null)).mockResolvedValue({});
    await show();
    expect(screen.getByText('Codex · Not set up')).toBeTruthy();
    expect(screen.getByText('No key. Nothing was written for it.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Try the tools that failed again' }));
    await flush();
    expect(setup.apply).toHaveBeenCalledWith(expect.objectContaining({ tools: ['codex'] }));
    expect(screen.getByText('Agree first. Nothing was written.')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await flush();
    expect(screen.getByText('About you could not be drafted. No connection. Nothing was written.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Draft again' }));
    await flush();
    expect(screen.getByRole('textbox', { name: 'What do you do?' })).toHaveProperty('value', DRAFT.whatYouDo);

    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await flush();
    expect(screen.getByText('About you was not saved. Nothing was half-written. Quillon answered with an error (500).')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await flush();
    expect([opened, kept]).toEqual([1, null]);
  });

  test('without the host\'s set-up it says so', () => {
    expect(() =>
      render(<SetupWizard client={fakeClient().client} session={SESSION} onOpen={() => {}} onNotNow={() => {}} />),
    ).toThrow('Not implemented: desktop set-up needs the desktop app’s host (`AppHost.setup`)');
  });

  test.each([
    ['every tool set up', [{ tool: 'claude_code' as const, ok: true as const, result: RESULT }], '✓ Setting up'],
    [
      'the only tool failed',
      [{ tool: 'codex' as const, ok: false as const, error: 'Codex wasn’t set up: Quillon couldn’t make /h/.codex: No such file or directory', step: 'entries' as const }],
      '✕ Setting up (no tool was set up)',
    ],
    [
      'one of two failed',
      [{ tool: 'claude_code' as const, ok: true as const, result: RESULT }, { tool: 'codex' as const, ok: false as const, error: 'No key', step: 'key' as const }],
      '! Setting up (not every tool was set up)',
    ],
  ])('past Setting up, the step list ticks it only when %s worked', async (_, outcomes, shown) => {
    kept = { step: 'setting_up', agreedAt: 'x', computerName: 'box', outcomes, kept: [], leftOut: [] };
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await flush();
    expect(heading().textContent).toBe('About you');
    expect(screen.getAllByRole('listitem')[1]?.textContent).toBe(shown);
  });

  test('a failed tool’s reason runs into no next sentence, and says what was not written', async () => {
    kept = {
      step: 'setting_up', agreedAt: 'x', computerName: 'box', kept: [], leftOut: [],
      outcomes: [
        { tool: 'codex', ok: false, error: 'Codex wasn’t set up: Quillon couldn’t make /h/.codex: No such file or directory', step: 'entries' },
        { tool: 'cursor', ok: false, error: 'The service said no', step: 'key' },
      ],
    };
    await show();
    expect(screen.getAllByRole('alert').map((alert) => alert.textContent)).toEqual([
      'Codex wasn’t set up: Quillon couldn’t make /h/.codex: No such file or directory. Quillon’s entries for Codex were not written.',
      'The service said no. Nothing was written for it.',
    ]);
  });

  test('the reader’s reason is its own sentence before “Reading waits”', async () => {
    setup.reader = vi.fn(async () => ({ kind: 'none' as const, exists: true, reason: 'Claude Code has not been tested as a reader' }));
    await show();
    expect(screen.getByText(/has not been tested as a reader\. Reading waits until it can/)).toBeTruthy();
  });
});
