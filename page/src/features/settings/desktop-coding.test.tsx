// "Your coding tools" in Settings › Desktop: what the set-up added per tool, with Remove. A
// keyring that is locked or refuses cannot tell the keys, yet the section says why and still
// offers Remove, since taking entries out needs no key.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import type { ToolSetupService } from '../../domain/setup/tool-setup';
import { CodingSections } from './desktop-coding';

afterEach(cleanup);

const WHO = { id: 'cortel-1', userId: 'user-1' };
const CLAUDE = { tool: 'claude_code' as const, name: 'Claude Code', server: 'command' as const, hooks: true, skills: ['quillon-wrap-up'] };
const ADDED = 'A connection to Quillon, a note to Quillon when a session ends, the skill quillon-wrap-up.';
const LOCKED = 'Quillon can’t read the system keychain: the keyring is locked.';

function service(tools: () => Promise<Awaited<ReturnType<ToolSetupService['tools']>>>) {
  const setup = {
    tools: vi.fn(tools),
    recorded: vi.fn(async () => [CLAUDE]),
    remove: vi.fn(async () => ({ tool: 'claude_code', notes: [] })),
    reader: async () => ({ kind: 'none' as const, reason: 'No assistant.' }),
    readingStatus: async () => ({ waiting: 0 }),
    leftOut: async () => [],
    bringBack: async () => {},
  };
  return setup;
}

/** The rows of the section as their title and hint read. */
function rows(): string[] {
  const section = screen.getByRole('region', { name: 'Your coding tools' });
  return [...section.querySelectorAll('.settings-row')].map((row) => row.textContent ?? '');
}

test.each([
  {
    name: 'answers',
    tools: async () => [{ ...CLAUDE, keyStored: false, needsAgreement: false }],
    rows: [`Claude Code${ADDED} Its key comes back the next time you sign in.Remove`],
  },
  {
    name: 'is locked',
    tools: async () => Promise.reject(new Error(LOCKED)),
    rows: [`Couldn’t load your coding toolsNothing was changed. ${LOCKED}Try again`, `Claude Code${ADDED}Remove`],
  },
])('with a keyring that $name, every tool set up is listed with Remove', async ({ tools, rows: expected }) => {
  const setup = service(tools);
  render(<CodingSections setup={setup as unknown as ToolSetupService} who={WHO} />);
  await screen.findByText(ADDED);
  expect(rows()).toEqual(expected);

  fireEvent.click(within(screen.getByRole('region', { name: 'Your coding tools' })).getByRole('button', { name: 'Remove Quillon from Claude Code' }));
  await vi.waitFor(() => expect(screen.queryByText(ADDED)).toBeNull());
  expect(setup.remove).toHaveBeenCalledWith('claude_code');
});

test('the set-up record alone is read only when the keys cannot be', async () => {
  const setup = service(async () => [{ ...CLAUDE, keyStored: true, needsAgreement: false }]);
  render(<CodingSections setup={setup as unknown as ToolSetupService} who={WHO} />);
  await screen.findByText(ADDED);
  expect(setup.recorded).not.toHaveBeenCalled();
});
