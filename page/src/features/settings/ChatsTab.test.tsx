import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { ApiError, type ApiClient } from '../../api/client';
import { ChatsTab } from './ChatsTab';
import type { SettingsTabProps } from './tab-props';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(cleanup);

function renderWith(answer: () => Promise<unknown>) {
  const calls: string[] = [];
  const client = { call: (name: string) => (calls.push(name), answer()) } as unknown as ApiClient;
  const props = { client, session: { cortel: { name: 'Finch Studio' } } } as unknown as SettingsTabProps;
  render(<ChatsTab {...props} />);
  fireEvent.click(screen.getByRole('button', { name: 'Delete all chats…' }));
  return calls;
}

const typeIn = (text: string) => fireEvent.change(screen.getByRole('textbox'), { target: { value: text } });
const deleteButton = () => screen.getByRole('button', { name: 'Delete' }) as HTMLButtonElement;

test('only the exact phrase enables Delete: a capital D does not', () => {
  renderWith(async () => ({ deleted: 0 }));
  for (const [typed, enabled] of [
    ['Delete all chats', false],
    ['delete all chats ', false],
    ['delete all chat', false],
    ['delete all chats', true],
  ] as const) {
    typeIn(typed);
    expect(deleteButton().disabled, typed).toBe(!enabled);
  }
});

test.each([
  [new ApiError(403, 'deleteAllConversations', { error: 'not_available', message: 'Off.' }), 'Reload to see the latest Quillon.'],
  [new ApiError(404, 'deleteAllConversations', null), 'Reload to see the latest Quillon.'],
  [new ApiError(403, 'deleteAllConversations', { error: 'forbidden', message: 'Not yours.' }), 'Not yours.'],
  [new TypeError('Failed to fetch'), 'That didn’t delete. Try again in a moment.'],
])('a failure shows in the sheet and clears the phrase (%#)', async (failure, sentence) => {
  const calls = renderWith(() => Promise.reject(failure));
  typeIn('delete all chats');
  await act(async () => {
    fireEvent.click(deleteButton());
  });
  expect(calls).toEqual(['deleteAllConversations']);
  expect(screen.getByRole('alert').textContent).toBe(sentence);
  expect((screen.getByRole('textbox') as HTMLInputElement).value).toBe('');
});
