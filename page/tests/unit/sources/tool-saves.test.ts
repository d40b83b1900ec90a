// The AI tools' save notifications against the loopback service's activity list.
import { afterEach, expect, test, vi } from 'vitest';
import { useLoopback } from '../loopback';
import type { ActivityEntry } from '../../../src/api/records';
import { toolSaveNotice, watchToolSaves } from '../../../src/sources/tool-saves';

const loopback = useLoopback();
const PERSON = { id: '0b7c9a52-3f7e-4c1e-9d55-2b8f4a1c6e90', name: 'Maya', short: 'Maya', initials: 'M', color: '#333' };
let seconds = 0;

function entry(app: string, query: string, action = 'remember'): ActivityEntry {
  seconds += 1;
  return { at: new Date(Date.UTC(2026, 11, 16, 12, 0, seconds)).toISOString(), app, person: PERSON, action, query, result: 'saved' };
}

let stop: (() => void) | null = null;
afterEach(() => {
  stop?.();
  stop = null;
  vi.restoreAllMocks();
});

test.each([
  ['two decisions and a fact', ['decision', 'decision', 'fact'], 'Claude Code saved 2 decisions and 1 fact'],
  ['three kinds', ['decision', 'fact', 'fact', 'lesson'], 'Claude Code saved 1 decision, 2 facts and 1 lesson'],
  ['a save that matches no memory', [undefined], 'Claude Code saved 1 thing'],
  ['status updates and preferences', ['status', 'status', 'preference'], 'Claude Code saved 2 status updates and 1 preference'],
])('the title of %s', (_, kinds, title) => {
  const entries = kinds.map((kind, i) => entry('cc', `${kind ?? 'none'} ${i}`));
  const notice = toolSaveNotice('cc', entries, (text) => kinds[Number(text.split(' ')[1])]);
  expect(notice.title).toBe(title);
  expect(notice.body.split('\n')).toHaveLength(kinds.length);
});

test('only new saves of AI tools after the first poll are announced, one notice per tool', async () => {
  const client = await loopback.signedInClient();
  const { memories } = await client.call('listMemories');
  const decision = memories.find((memory) => memory.kind === 'decision');
  if (!decision) throw new Error('The sample cortel has no decision');
  await loopback.steer('activity', { entries: [entry('cc', 'saved before the watch')] });
  const notices: [string, string][] = [];
  stop = watchToolSaves(client, async (title, body) => void notices.push([title, body]), 50);
  await vi.waitFor(
    async () => expect((await loopback.requests()).filter((q) => q.route === 'getActivity').length).toBeGreaterThan(0),
    { timeout: 20_000 },
  );
  await loopback.steer('activity', {
    entries: [
      entry('cc', decision.text),
      entry('cc', 'nothing like it'),
      entry('cursor', decision.text),
      entry('notion', 'a connector save'),
      entry('cc', 'a read', 'recall'),
    ],
  });
  await vi.waitFor(() => expect(notices).toHaveLength(2), { timeout: 20_000 });
  expect(notices).toEqual([
    ['Claude Code saved 1 decision and 1 thing', `${decision.text}\nnothing like it`],
    ['Cursor saved 1 decision', decision.text],
  ]);
  await new Promise((resolve) => setTimeout(resolve, 150));
  expect(notices).toHaveLength(2);
});

test('a failed poll is one sentence on the console, and the next poll goes on', async () => {
  const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  const client = await loopback.signedInClient();
  await loopback.steer('script', { route: 'getActivity', status: 503, body: { error: 'down', message: 'Down.' } });
  stop = watchToolSaves(client, async () => {}, 50);
  await vi.waitFor(() => expect(errors).toHaveBeenCalledTimes(1));
  expect(String(errors.mock.calls[0]?.[0])).toBe('Could not check what your AI tools saved; it is checked again at the next poll.');
  await vi.waitFor(async () =>
    expect((await loopback.requests()).filter((q) => q.route === 'getActivity').length).toBeGreaterThan(1));
  expect(errors).toHaveBeenCalledTimes(1);
});
