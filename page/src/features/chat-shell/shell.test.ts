import { describe, expect, test, vi } from 'vitest';
import { ApiError } from '../../api/client';
import type { Conversation } from '../../api/records';
import { olderThanServer } from '../../controller/failures';
import { fakeClient, refused } from '../../../tests/unit/fake-client';
import { fragmentAction } from './address';
import { characterCount, groupByDay, shownChats } from './chats';
import { chatChangeFailure } from './failures';
import { newChatHint } from './hint';
import { type ChatPort, everything, makeShell, type Thread } from './model';
import { closeArtifact, closedPanel, covers, draggedShare, frameColumns, largestShare, openArtifact, type PanelItem, shareInUse } from './panel';
import { clusterDots, skyClusters } from './sky';

const id = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const PROJECT = id(900);

/** A new conversation, as the chat starts one. */
const freshThread = (projectId: string | null = null): Thread => ({ conversationId: crypto.randomUUID(), started: false, projectId });

function chat(n: number, project: string | null = null, updatedAt = '2026-03-10T09:00:00.000Z'): Conversation {
  return {
    id: id(n),
    title: `Chat ${n}`,
    project: project ? { id: project, slug: 'p', name: 'Project' } : null,
    messageCount: 1,
    createdAt: updatedAt,
    updatedAt,
  };
}

/** A shell over a fake client and a stand-in of the controller's conversation. */
function rig(thread: Thread = freshThread()) {
  const fake = fakeClient();
  const told = { chatsChanged: 0, opened: [] as string[] };
  let current = thread;
  const port: ChatPort = {
    thread: () => current,
    freshChat: (projectId) => void (current = freshThread(projectId)),
    showOpening: (conversationId) => void (current = { conversationId, started: true, projectId: null }),
    openChat: (conversation) => {
      current = { conversationId: conversation.id, started: true, projectId: conversation.project?.id ?? null };
      told.opened.push(conversation.id);
    },
    chatsChanged: () => void (told.chatsChanged += 1),
    setPrefill: () => {},
    ask: async () => {},
  };
  const shell = makeShell(fake.client, port);
  return { fake, shell, told, thread: () => current, state: () => shell.store.get() };
}

/** An answer a test hands out when it chooses. */
function later<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

describe('the shell state', () => {
  test('opening the chat that is already current and started does nothing; by force it is read again', async () => {
    const { fake, shell, told } = rig({ conversationId: id(1), started: true, projectId: null });
    fake.answer('getConversation', () => ({ conversation: chat(1), messages: [] }));
    await shell.openConversation(id(1));
    expect(fake.named('getConversation')).toHaveLength(0);
    await shell.openConversation(id(1), true);
    expect(fake.named('getConversation')).toHaveLength(1);
    expect(told.opened).toEqual([id(1)]);
  });

  test('a reply overtaken by a newer opening or a new chat is dropped', async () => {
    const { fake, shell, told, state } = rig();
    const first = later<unknown>();
    const second = later<unknown>();
    const replies = [first, second];
    fake.answer('getConversation', () => replies.shift()!.promise);
    const opening = shell.openConversation(id(1));
    const newer = shell.openConversation(id(2));
    second.resolve({ conversation: chat(2, PROJECT), messages: [] });
    await newer;
    first.resolve({ conversation: chat(1), messages: [] });
    await opening;
    expect(told.opened).toEqual([id(2)]);
    expect(state().opened?.id).toBe(id(2));
    expect(state().scope).toEqual({ kind: 'project', projectId: PROJECT });

    const third = later<unknown>();
    fake.answer('getConversation', () => third.promise);
    const dropped = shell.openConversation(id(3));
    shell.newChat();
    third.resolve({ conversation: chat(3), messages: [] });
    await dropped;
    expect(told.opened).toEqual([id(2)]);
    expect(state().opening).toBeNull();
  });

  test.each([
    ['404', refused(404, 'getConversation', 'not_found'), 'deleted', 1],
    ['503', refused(503, 'getConversation', 'down'), 'failed', 0],
  ])('an opening answered %s is marked %s', async (_, error, status, changed) => {
    const { fake, shell, told, state } = rig();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.answer('getConversation', () => {
      throw error;
    });
    await shell.openConversation(id(4));
    expect(state().opening?.status).toBe(status);
    expect(told.chatsChanged).toBe(changed);
  });

  test('deleting the current chat starts a new, empty one in the same scope; a 404 counts as already deleted', async () => {
    const { fake, shell, thread, told } = rig({ conversationId: id(5), started: true, projectId: PROJECT });
    shell.store.set({ scope: { kind: 'project', projectId: PROJECT } });
    fake.answer('deleteConversation', () => ({ deleted: 1 }));
    expect(await shell.remove(id(5))).toBe('deleted');
    expect(thread()).toMatchObject({ started: false, projectId: PROJECT });
    expect(thread().conversationId).not.toBe(id(5));
    fake.answer('deleteConversation', () => {
      throw refused(404, 'deleteConversation', 'not_found');
    });
    const now = thread();
    expect(await shell.remove(id(6))).toBe('already');
    expect(thread()).toBe(now);
    expect(told.chatsChanged).toBe(2);
  });

  test('rename answers "renamed" and replaces the opened record, "gone" on a 404, and throws other failures', async () => {
    const { fake, shell, state } = rig();
    shell.store.set({ opened: chat(7) });
    fake.answer('renameConversation', ({ body }) => ({ conversation: { ...chat(7), title: (body as { title: string }).title } }));
    expect(await shell.rename(id(7), 'Plans')).toBe('renamed');
    expect(state().opened?.title).toBe('Plans');
    fake.answer('renameConversation', () => {
      throw refused(404, 'renameConversation', 'not_found');
    });
    expect(await shell.rename(id(7), 'Again')).toBe('gone');
    fake.answer('renameConversation', () => {
      throw refused(403, 'renameConversation', 'forbidden', 'Not yours.');
    });
    await expect(shell.rename(id(7), 'Again')).rejects.toThrow(ApiError);
  });

  test('a project gone from the cortel takes the scope back to Everything, drops its pages and closes its settings', () => {
    const { shell, state } = rig();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell.setScope({ kind: 'project', projectId: PROJECT });
    shell.openArtifact({ kind: 'check' });
    shell.setProjectSettings(PROJECT);
    expect(state().panel.items).toHaveLength(2);
    shell.projectsChanged(new Set());
    expect(state().scope).toEqual(everything);
    expect(state().panel.items).toEqual([{ kind: 'check' }]);
    expect(state().panel.active).toBe(0);
    expect(state().projectSettings).toBeNull();
  });
});

describe('fragments to actions', () => {
  test.each([
    ['', { kind: 'none' }],
    ['#/shell-close-settings', { kind: 'closeSettings' }],
    ['#/map?view=flat&focus=x', { kind: 'open', item: { kind: 'cortel', view: 'flat', focus: 'x' } }],
    ['#/home', { kind: 'open', item: { kind: 'cortel', view: null, focus: null } }],
    [`#/doc/${id(1)}`, { kind: 'open', item: { kind: 'doc', id: id(1) } }],
    [`#/project/${id(2)}`, { kind: 'open', item: { kind: 'project', id: id(2) } }],
    [`#/meeting/${id(3)}?t=1:05`, { kind: 'open', item: { kind: 'meeting', id: id(3), t: '1:05' } }],
    ['#/review', { kind: 'open', item: { kind: 'check' } }],
    ['#/settings/desktop/sources', { kind: 'settings', tab: 'desktop', sub: 'sources' }],
    ['#/search?q=%20What%20changed%3F%20', { kind: 'ask', question: 'What changed?' }],
    ['#/doc', { kind: 'unknown', fragment: 'doc' }],
    ['#/nowhere', { kind: 'unknown', fragment: 'nowhere' }],
  ])('%s', (hash, action) => {
    expect(fragmentAction(hash)).toEqual(action);
  });
});

describe('the page older than the server', () => {
  test.each([
    [new ApiError(403, 'ask', { error: 'not_available', message: 'x' }), true],
    [new ApiError(403, 'ask', { error: 'forbidden', message: 'x' }), false],
    [new ApiError(404, 'listConversations', null), true],
    [new ApiError(404, 'deleteAllConversations', null), true],
    [new ApiError(404, 'updateProjectSettings', null), true],
    [new ApiError(404, 'getConversation', null), false],
    [new TypeError('fetch failed'), false],
  ])('%s', (error, older) => {
    expect(olderThanServer(error)).toBe(older);
  });

  test.each([
    [new ApiError(404, 'deleteAllConversations', null), 'delete', 'Reload to see the latest Quillon.'],
    [new ApiError(404, 'renameConversation', null), 'rename', 'This chat was deleted.'],
    [refused(409, 'renameConversation', 'busy', 'Try in a moment.'), 'rename', 'Try in a moment.'],
    [new TypeError('fetch failed'), 'delete', 'Couldn’t delete the chat. Try again.'],
  ] as const)('a dialog says %s', (error, verb, text) => {
    expect(chatChangeFailure(error, verb)).toBe(text);
  });
});

describe('lists of chats', () => {
  test('"Everything" hides the chats of projects even when the service returned them', () => {
    const chats = [chat(1), chat(2, PROJECT), chat(3)];
    expect(shownChats(chats, { kind: 'global' }).map((c) => c.title)).toEqual(['Chat 1', 'Chat 3']);
    expect(shownChats(chats, { kind: 'project', projectId: PROJECT }).map((c) => c.title)).toEqual(['Chat 2']);
    expect(shownChats(chats, { kind: 'all' })).toHaveLength(3);
  });

  test('day groups in the session’s time zone', () => {
    const clock = { now: '2026-03-10T23:30:00.000Z', timeZone: 'Europe/Stockholm' };
    const chats = [chat(1, null, '2026-03-10T23:10:00.000Z'), chat(2, null, '2026-03-10T22:50:00.000Z'), chat(3, null, '2026-03-05T12:00:00.000Z'), chat(4, null, '2026-03-04T12:00:00.000Z')];
    expect(groupByDay(chats, clock).map(({ group, chats: inGroup }) => [group, inGroup.map((c) => c.title)])).toEqual([
      ['Today', ['Chat 1']],
      ['Earlier this week', ['Chat 2', 'Chat 3']],
      ['Earlier', ['Chat 4']],
    ]);
  });

  test('the count under the instructions uses the English grouping', () => {
    expect(characterCount(1234)).toBe('1,234 of 2,000 characters.');
  });
});

describe('the panel', () => {
  const doc = (n: number): PanelItem => ({ kind: 'doc', id: id(n) });

  test('the same document twice activates its tab instead of adding a second', () => {
    const panel = openArtifact(openArtifact(openArtifact(closedPanel, doc(1)), doc(2)), doc(1));
    expect(panel).toMatchObject({ open: true, items: [doc(1), doc(2)], active: 0 });
    const map = openArtifact(panel, { focus: null, view: 'flat', kind: 'cortel' });
    expect(openArtifact(map, { kind: 'cortel', view: 'flat', focus: null }).items).toHaveLength(3);
  });

  test.each([
    ['the last tab closes the panel and leaves full width', [doc(1)], 0, true, 0, { open: false, full: false, items: [], active: 0 }],
    ['one before the active keeps the same page active', [doc(1), doc(2), doc(3)], 2, false, 0, { open: true, items: [doc(2), doc(3)], active: 1 }],
    ['one after the active keeps it', [doc(1), doc(2), doc(3)], 0, false, 2, { items: [doc(1), doc(2)], active: 0 }],
    ['the active last one moves to the new last', [doc(1), doc(2)], 1, false, 1, { items: [doc(1)], active: 0 }],
  ])('closing %s', (_, items, active, full, index, expected) => {
    expect(closeArtifact({ ...closedPanel, open: true, full, items, active }, index)).toMatchObject(expected);
  });
});

describe('the layout maths', () => {
  test.each([
    [700, false, true],
    [703, false, true],
    [704, false, false],
    [0, false, false],
    [1200, true, true],
  ])('%i px beside the sidebar, full %s: covers %s', (width, full, covering) => {
    expect(covers(width, full)).toBe(covering);
  });

  test('the largest share leaves the chat 384 px, between 0.3 and 0.75; 0.75 while unmeasured', () => {
    expect(largestShare(0)).toBe(0.75);
    expect(largestShare(1000)).toBeCloseTo(0.616);
    expect(largestShare(500)).toBe(0.3);
    expect(largestShare(4000)).toBe(0.75);
    expect(shareInUse(0.58, 1000)).toBe(0.58);
    expect(shareInUse(0.7, 1000)).toBeCloseTo(0.616);
    expect(draggedShare(1000, 100, 1000)).toBeCloseTo(0.616);
    expect(draggedShare(1000, 950, 1000)).toBe(0.3);
    expect(frameColumns({ open: true, full: false, split: 0.5 }, 1000)).toBe('minmax(384px, 50.000%) minmax(320px, 1fr)');
    expect(frameColumns({ open: true, full: false, split: 0.5 }, 700)).toBe('0 1fr');
  });
});

describe('the project sky', () => {
  test('a cluster for each count above 0, in its place', () => {
    expect(skyClusters({ decisions: 3, saved: 0, people: 0, sources: 0 })).toEqual([{ section: 'decisions', label: 'Decisions', count: 3, x: 72, y: 54 }]);
    expect(skyClusters({ decisions: 0, saved: 2, people: 1, sources: 4 }).map((c) => [c.label, c.x, c.y])).toEqual([
      ['Saved', 288, 54],
      ['People', 72, 122],
      ['Sources', 288, 122],
    ]);
    expect(skyClusters({ decisions: 0, saved: 0, people: 0, sources: 0 })).toEqual([]);
  });

  test('at most ten dots on a spiral, the first at the centre', () => {
    expect(clusterDots(25)).toHaveLength(10);
    const [first, second] = clusterDots(2);
    expect(first).toEqual({ x: 0, y: 0 });
    expect(Math.hypot(second!.x, second!.y)).toBeCloseTo(12);
  });
});

describe('the New chat hint', () => {
  test.each([
    ['Alt+Space', 'New chat (Ctrl+K)'],
    ['alt + space', 'New chat (Ctrl+K)'],
    ['Ctrl+Shift+Space', 'New chat (Ctrl+K, Alt+Space)'],
    [null, 'New chat (Ctrl+K, Alt+Space)'],
  ])('talk key %s', (talkKey, hint) => {
    expect(newChatHint(talkKey)).toBe(hint);
  });
});
