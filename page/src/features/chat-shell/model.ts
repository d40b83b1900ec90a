// The chat-first shell's state and operations, one per shell. The operations are plain
// functions over a small store, shared with every part of the shell through one context; the
// conversation itself lives in the app controller, reached through `ChatPort`.
import type { Answered, ApiClient } from '../../api/client';
import type { Conversation } from '../../api/records';
import { makeStore, type Store } from '../../controller/store';
import type { SliceState } from '../../controller/slice';
import { isStatus } from './failures';
import {
  closeArtifact as closeItem,
  closedPanel,
  keepProjects,
  openArtifact as openItem,
  type PanelItem,
  type PanelState,
  SIDEBAR_START,
} from './panel';

/** The conversation the chat asks in, as the ask slice keeps it. */
export type Thread = NonNullable<SliceState<'ask'>['thread']>;

export type Scope = { kind: 'global' } | { kind: 'project'; projectId: string };
export const everything: Scope = { kind: 'global' };

export type Centre = 'chat' | 'chats' | 'search';

export interface Opening {
  id: string;
  status: 'loading' | 'deleted' | 'failed';
  error?: unknown;
}

export interface ShellState {
  scope: Scope;
  opening: Opening | null;
  opened: Conversation | null;
  centre: Centre;
  panel: PanelState;
  sidebar: { collapsed: boolean; width: number };
  settings: { open: boolean; tab: string | null; sub: string | null };
  projectSettings: string | null;
  /** Raised by every new chat and every opening, so that an older opening's reply is dropped. */
  request: number;
}

type Kept = Answered<'getConversation'>;

/** What the shell needs of the app controller's conversation. */
export interface ChatPort {
  thread(): Thread | null;
  /** Gives the controller a fresh, empty conversation in a project or none. */
  freshChat(projectId: string | null): void;
  /** Gives the controller the kept chat being opened, still without its turns. */
  showOpening(id: string): void;
  /** Gives the controller the kept chat with its turns. */
  openChat(conversation: Conversation, messages: Kept['messages']): void;
  chatsChanged(): void;
  setPrefill(text: string | null): void;
  ask(question: string): Promise<void>;
}

function scopeOf(thread: Thread | null): Scope {
  return thread?.projectId ? { kind: 'project', projectId: thread.projectId } : everything;
}

export function initialShell(thread: Thread | null): ShellState {
  return {
    scope: scopeOf(thread),
    opening: null,
    opened: null,
    centre: 'chat',
    panel: closedPanel,
    sidebar: { collapsed: false, width: SIDEBAR_START },
    settings: { open: false, tab: null, sub: null },
    projectSettings: null,
    request: 0,
  };
}

export function makeShell(client: ApiClient, chat: ChatPort, store: Store<ShellState> = makeStore(initialShell(chat.thread()))) {
  const raise = () => {
    const request = store.get().request + 1;
    store.set({ request });
    return request;
  };

  function newChat(scope?: Scope): void {
    raise();
    chat.setPrefill(null);
    const next = scope ?? store.get().scope;
    chat.freshChat(next.kind === 'project' ? next.projectId : null);
    store.set({ scope: next, opening: null, opened: null, centre: 'chat' });
  }

  async function openConversation(id: string, force = false): Promise<void> {
    store.set({ centre: 'chat' });
    const thread = chat.thread();
    if (!force && thread?.conversationId === id && thread.started && store.get().opening === null) return;
    const request = raise();
    chat.setPrefill(null);
    chat.showOpening(id);
    store.set({ opening: { id, status: 'loading' } });
    let kept: Kept;
    try {
      kept = await client.call('getConversation', { params: { id } });
    } catch (error) {
      if (store.get().request !== request) return;
      if (isStatus(error, 404)) {
        store.set({ opening: { id, status: 'deleted' } });
        chat.chatsChanged();
        return;
      }
      console.error(`Opening chat ${id} failed`, error);
      store.set({ opening: { id, status: 'failed', error } });
      return;
    }
    if (store.get().request !== request) return;
    chat.openChat(kept.conversation, kept.messages);
    const project = kept.conversation.project;
    store.set({
      scope: project ? { kind: 'project', projectId: project.id } : everything,
      opened: kept.conversation,
      opening: null,
    });
  }

  async function rename(id: string, title: string): Promise<'renamed' | 'gone'> {
    try {
      const { conversation } = await client.call('renameConversation', { params: { id }, body: { title } });
      if (store.get().opened?.id === id) store.set({ opened: conversation });
      chat.chatsChanged();
      return 'renamed';
    } catch (error) {
      if (!isStatus(error, 404)) throw error;
      chat.chatsChanged();
      return 'gone';
    }
  }

  async function remove(id: string): Promise<'deleted' | 'already'> {
    let outcome: 'deleted' | 'already' = 'deleted';
    try {
      await client.call('deleteConversation', { params: { id } });
    } catch (error) {
      if (!isStatus(error, 404)) throw error;
      outcome = 'already';
    }
    if (chat.thread()?.conversationId === id) newChat();
    chat.chatsChanged();
    return outcome;
  }

  const setPanel = (change: Partial<PanelState> | ((panel: PanelState) => PanelState)) =>
    store.set((state) => ({ panel: typeof change === 'function' ? change(state.panel) : { ...state.panel, ...change } }));

  function openArtifact(item: PanelItem): void {
    store.set((state) => ({ panel: openItem(state.panel, item), settings: { ...state.settings, open: false } }));
  }

  return {
    store,
    newChat,
    openConversation,
    ask: (text: string) => chat.ask(text),
    askInNewChat(text: string, scope?: Scope): Promise<void> {
      newChat(scope);
      return chat.ask(text);
    },
    rename,
    remove,
    setScope(scope: Scope): void {
      newChat(scope);
      if (scope.kind === 'project') openArtifact({ kind: 'project', id: scope.projectId });
    },
    setCentre: (centre: Centre) => store.set({ centre }),
    /** Back to the chat from the panel: a full panel returns to its share, a covering one closes
     * (its pages stay). */
    backToChat(covering: boolean): void {
      if (store.get().panel.full) setPanel({ full: false });
      else if (covering) setPanel({ open: false });
    },
    openArtifact,
    closeArtifact: (index: number) => setPanel((panel) => closeItem(panel, index)),
    setPanel,
    setSidebar: (change: Partial<ShellState['sidebar']>) => store.set((state) => ({ sidebar: { ...state.sidebar, ...change } })),
    openSettings: (tab: string | null = null, sub: string | null = null) => store.set({ settings: { open: true, tab, sub } }),
    closeSettings: () => store.set((state) => ({ settings: { ...state.settings, open: false } })),
    setProjectSettings: (projectSettings: string | null) => store.set({ projectSettings }),

    /** The cortel's projects changed: what belonged to a project it no longer has goes. */
    projectsChanged(known: ReadonlySet<string>): void {
      const state = store.get();
      const gone = (id: string | null) => id !== null && !known.has(id);
      const scopeGone = state.scope.kind === 'project' && gone(state.scope.projectId);
      const panel = keepProjects(state.panel, known);
      if (panel !== state.panel) store.set({ panel });
      if (gone(state.projectSettings)) store.set({ projectSettings: null });
      if (scopeGone) {
        console.warn('The chat’s project is no longer in this cortel; back to Everything');
        store.set({ scope: everything });
      }
    },
  };
}

export type Shell = ReturnType<typeof makeShell>;

/** The id of the chat shown, when it is a kept one and not being opened. */
export function activeChatId(state: ShellState, thread: Thread | null): string | null {
  if (state.opening !== null || !thread?.started) return null;
  return thread.conversationId;
}

/** The title of what the chat shows: the listed title, the opened record's, else the first question. */
export function activeTitle(
  state: ShellState,
  thread: Thread | null,
  recents: readonly Conversation[] | undefined,
  firstQuestion: string | null,
): string | null {
  const id = activeChatId(state, thread);
  const listed = id === null ? undefined : recents?.find((chat) => chat.id === id);
  if (listed) return listed.title;
  if (id !== null && state.opened?.id === id) return state.opened.title;
  return firstQuestion;
}
