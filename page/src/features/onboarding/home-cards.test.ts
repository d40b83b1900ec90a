import { describe, expect, test } from 'vitest';
import type { AgentOnboarding, Checklist } from '../../api/records';
import { checklistProgress, checklistShown, compactShowsNext, homeCard, progressLine, setupAddress } from './home-cards';

const AT = '2026-12-17T09:00:00.000Z';

/** A record with what the home card reads of it. */
function record(change: Partial<AgentOnboarding> = {}): AgentOnboarding {
  return {
    status: 'waiting', client: null, asked: null, proposed: [], chosen: null,
    counts: { saved: 0, toCheck: 0, skipped: 0, projects: 0 },
    ...change,
  } as AgentOnboarding;
}

const proposed = (names: string[]) => names.map((name) => ({ name, summary: '', status: '', lastActive: null, source: '' }));
const claude = { key: 'claude', name: 'Claude Code (finch-app)' };

describe('the line of a setup in progress', () => {
  test.each([
    [
      'a question waits',
      { status: 'choosing', client: claude, asked: { stop: 'save', question: 'Save?', projects: [], at: AT }, proposed: proposed(['A']) },
      'Claude Code asked you something. Answer it in Claude Code.',
    ],
    ['one project to choose', { status: 'choosing', client: claude, proposed: proposed(['Launch']) }, 'Claude Code found 1 project. Choose which to bring in.'],
    ['three projects to choose', { status: 'choosing', client: { key: 'cursor', name: 'Cursor' }, proposed: proposed(['A', 'B', 'C']) }, 'Cursor found 3 projects. Choose which to bring in.'],
    [
      'chosen, saving',
      { status: 'saving', client: claude, chosen: ['A'], counts: { saved: 4, toCheck: 2, skipped: 0, projects: 1 } },
      'Claude Code is filling your cortel: 4 saved, 2 to check, 1 new project.',
    ],
    [
      'no client named yet',
      { status: 'reading', counts: { saved: 0, toCheck: 0, skipped: 0, projects: 0 } },
      'Your AI tool is filling your cortel: 0 saved, 0 to check, 0 new projects.',
    ],
    ['no client, asking', { status: 'reading', asked: { stop: 'look', question: 'Look?', projects: [], at: AT } }, 'Your AI tool asked you something. Answer it in your AI tool.'],
  ] as const)('%s', (_, change, line) => {
    expect(progressLine(record(change as Partial<AgentOnboarding>))).toBe(line);
  });
});

describe('which onboarding card home shows', () => {
  test.each([
    ['nothing ran, nothing open', { record: null, ran: false, linksToReview: null }, { kind: 'setup', title: 'Set up with your AI tool', review: false, prompt: true }],
    ['a waiting record', { record: record(), ran: false, linksToReview: null }, { kind: 'setup', title: 'Set up with your AI tool', review: false, prompt: true }],
    ['links wait before any setup', { record: record(), ran: false, linksToReview: 'job' }, { kind: 'setup', title: 'Set up with your AI tool', review: true, prompt: true }],
    ['a finished one, links wait', { record: record({ status: 'done' }), ran: true, linksToReview: 'job' }, { kind: 'setup', title: 'What we picked up from your links', review: true, prompt: false }],
    ['a finished one, nothing waits', { record: record({ status: 'done' }), ran: true, linksToReview: null }, { kind: 'none' }],
    ['a working record', { record: record({ status: 'connected' }), ran: true, linksToReview: 'job' }, { kind: 'progress', line: 'Your AI tool is filling your cortel: 0 saved, 0 to check, 0 new projects.' }],
  ] as const)('%s', (_, current, card) => {
    expect(homeCard(current)).toEqual(card);
  });
});

test.each([
  ['/?onboarding=1', 'picked', '/?onboarding=1&step=picked'],
  ['/', 'links', '/?step=links'],
  ['/?onboarding=1#/home', 'links', '/?onboarding=1&step=links#/home'],
] as const)('the setup address %s at %s', (href, step, address) => {
  expect(setupAddress(href, step)).toBe(address);
});

describe('the getting-started list', () => {
  const ids = ['links', 'ai_tool', 'ask', 'app', 'to_check'] as const;
  const list = (done: number[], dismissed = false): Checklist => ({ items: ids.map((id, at) => ({ id, done: done.includes(at) })), dismissed });

  test.each([
    // done, dismissed: full shown, compact shown, compact names the next, next
    [[], false, true, true, true, 'links'],
    [[0, 2], false, true, true, true, 'ai_tool'],
    [[0, 1, 2], false, true, true, false, 'app'],
    [[1], true, false, true, false, 'links'],
    [[0, 1, 2, 3, 4], false, false, false, false, null],
    [[0, 1, 2, 3, 4], true, false, false, false, null],
  ] as const)('done %j, hidden %s', (done, dismissed, full, compact, next, first) => {
    const given = list([...done], dismissed);
    expect(checklistShown(given, false)).toBe(full);
    expect(checklistShown(given, true)).toBe(compact);
    expect(compactShowsNext(given)).toBe(next);
    expect(checklistProgress(given)).toEqual({ done: done.length, total: 5, next: first });
  });
});
