// Deleting every chat: the typed phrase, what a failure says in the sheet, and what the window
// shows afterwards.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useEffect, useState, useSyncExternalStore } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { useLoopback } from '../../../tests/unit/loopback';
import { ApiError, type ApiClient } from '../../api/client';
import { makeController } from '../../controller/controller';
import { loadCortel } from '../../controller/loader';
import { mainWindow } from '../../../tests/unit/windows';
import { ChatsTab } from './ChatsTab';
import type { SettingsTabProps } from './tab-props';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(cleanup);

function renderWith(answer: () => Promise<unknown>) {
  const calls: string[] = [];
  const client = { call: (name: string) => (calls.push(name), answer()) } as unknown as ApiClient;
  const cortel = { ask: { deleteAllChats: async () => ((await client.call('deleteAllConversations')) as { deleted: number }).deleted } };
  const props = { client, cortel, session: { cortel: { name: 'Finch Studio' } } } as unknown as SettingsTabProps;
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

describe('deleting every chat through the cortel context', () => {
  const loopback = useLoopback();
  // A loaded machine can take seconds to answer; every wait below is for a condition.
  vi.setConfig({ testTimeout: 30_000 });

  test('the deleted chats leave the lists, and the chat on screen starts over in a fresh conversation', async () => {
    const chat = (n: number) => ({
      conversation: { id: `00000000-0000-4000-8000-00000000007${n}`, title: `Chat ${n}`, project: null, messageCount: 1, createdAt: '2026-03-02T09:00:00.000Z', updatedAt: '2026-03-02T09:00:00.000Z' },
      messages: [],
    });
    await loopback.steer('content', { set: { conversations: [chat(1), chat(2)] } });
    const client = await loopback.signedInClient();
    const data = await loadCortel(client);
    const controller = makeController({ features: mainWindow, client, data: { ...data, session: { ...data.session, flags: { ...data.session.flags, chat_shell: true } } }, host: {}, reload: () => {}, chatOpen: true });
    const { store } = controller;
    store.set({ thread: { conversationId: chat(1).conversation.id, started: true, projectId: null }, chat: [{ id: 1, k: 'q', text: 'Where is the forecast?' }] });

    // A list of the kept chats that, like the sidebar's and All chats, is read again when the
    // controller says the chats changed.
    function Recents() {
      const { chatsVersion } = useSyncExternalStore(store.subscribe, store.get);
      const [titles, setTitles] = useState<string[]>([]);
      useEffect(() => {
        void client.call('listConversations', { query: { limit: 10 } }).then(({ conversations }) => setTitles(conversations.map((listed) => listed.title)));
      }, [chatsVersion]);
      return <ul aria-label="Recents">{titles.map((title) => <li key={title}>{title}</li>)}</ul>;
    }
    const props = { client, session: data.session, cortel: { ...controller.dataView(store.get()), ...controller.sliceView(store.get(), 'settings') } } as unknown as SettingsTabProps;
    render(
      <>
        <Recents />
        <ChatsTab {...props} />
      </>,
    );
    await waitFor(() => expect(screen.getAllByRole('listitem')).toHaveLength(2));
    fireEvent.click(screen.getByRole('button', { name: 'Delete all chats…' }));
    typeIn('delete all chats');
    fireEvent.click(deleteButton());
    // The open sheet hides the page behind it from the accessibility tree; the list is read once it closes.
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await waitFor(() => expect(screen.queryAllByRole('listitem')).toHaveLength(0));
    expect(store.get().thread?.conversationId).not.toBe(chat(1).conversation.id);
    expect(store.get().thread?.started).toBe(false);
    expect(store.get().chat).toEqual([]);
  });
});
