// Asking in the chat: one question at a time, its answer streamed into the chat, kept in the
// current conversation when there is one.
import { ApiError, type Answered, type AskTurn } from '../../api/client';
import type { Answer, Conversation, WindowText } from '../../api/records';
import { askFailureText, errorWord } from '../../controller/failures';
import type { SliceCtx } from '../../controller/slice';
import { setterOf } from '../../controller/store';
import type { ChatEntry } from '../../domain/chat-rows/chat-entry';
import type { AskState } from './slice';
import { freshThread, type Thread } from './thread';

/** At most this many earlier turns, each cut to this many characters, go with a question. */
export const CONTEXT_TURNS = 4;
export const CONTEXT_CHARS = 600;
const CONTEXT_MEMORIES = 10;

type AnswerEntry = Extract<ChatEntry, { k: 'a' }>;
type DistributiveOmit<T, K extends PropertyKey> = T extends unknown ? Omit<T, K> : never;
type Message = Answered<'getConversation'>['messages'][number];

/** The earlier question and answer of a retry. */
export interface Retry {
  questionId: number;
  answerId: number;
}

export interface AskOptions {
  /** False: the question is not kept in the conversation. */
  keep: false;
}

type ConversationArgument = { conversationId: string } | { startConversation: { id: string; projectId: string | null } };

function conversationArgument(thread: Thread): ConversationArgument {
  return thread.started
    ? { conversationId: thread.conversationId }
    : { startConversation: { id: thread.conversationId, projectId: thread.projectId } };
}

/** Gathers pieces of text and hands them on together once the current turn of the event loop is
 * over: pieces of an answer that arrive together then redraw the chat once, not once each. */
export function gathered(apply: (text: string) => void): { add: (text: string) => void; drop: () => void } {
  let pending = '';
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    add: (text) => {
      pending += text;
      timer ??= setTimeout(() => {
        timer = null;
        const text = pending;
        pending = '';
        apply(text);
      }, 0);
    },
    drop: () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      pending = '';
    },
  };
}

/** The answered turns the service gets as context, newest last. */
export function contextTurns(chat: ChatEntry[]): AskTurn[] {
  const turns: AskTurn[] = [];
  for (const entry of chat) {
    if (entry.k !== 'a' || !entry.answer || entry.unkept) continue;
    const { answer } = entry;
    if (answer.limitReached || answer.notKept !== undefined) continue;
    turns.push({
      question: entry.question.slice(0, CONTEXT_CHARS),
      answer: answer.answer.slice(0, CONTEXT_CHARS),
      memoryIds: answer.citations
        .map((citation) => citation.memoryId)
        .filter((id): id is string => id !== null)
        .slice(0, CONTEXT_MEMORIES),
    });
  }
  return turns.slice(-CONTEXT_TURNS);
}

/** The chat entries of a stored conversation: a question and its answer for every kept turn. A
 * turn with neither an answer nor a withheld mark is broken; it is left out, so that the rest of
 * the chat still shows. */
export function entriesOfTurns(messages: Message[], nextId: () => number): ChatEntry[] {
  return messages.flatMap((message): ChatEntry[] => {
    if (!message.answer && !message.withheld) {
      console.error(`Kept turn ${message.id} has no answer and is not withheld; it is left out of the chat`);
      return [];
    }
    const question: ChatEntry = { id: nextId(), k: 'q', text: message.question };
    const answer: AnswerEntry = {
      id: nextId(),
      k: 'a',
      question: message.question,
      answer: message.withheld ? null : message.answer,
      streamed: '',
      ...(message.withheld ? { withheld: message.withheldBecause ?? 'no_access' } : {}),
    };
    return [question, answer];
  });
}

/** Whether a retry keeps the earlier pair: its answer is already kept in the started chat. */
export function keepsEarlierPair(thread: Thread | null, earlier: ChatEntry | undefined): boolean {
  if (!thread?.started || earlier?.k !== 'a' || !earlier.answer || earlier.unkept) return false;
  return earlier.answer.conversationId === thread.conversationId;
}

/** The conversation the answer was kept in must be the one asked in. */
function checkKeptIn(answer: Answer, expected: string): void {
  if (answer.conversationId === expected) return;
  if (answer.conversationId === null && answer.notKept !== undefined) return;
  throw new Error(`The answer was kept in chat ${answer.conversationId ?? 'none'}, not ${expected}`);
}

export function askActions(ctx: SliceCtx<AskState, never>) {
  const { state: store, client } = ctx;
  let running: { abort: AbortController; questionId: number; answerId: number; question: string } | null = null;

  /** Changes the entry `id` of the chat when it is still there and of kind `k`. */
  function updateEntry<K extends ChatEntry['k']>(id: number, k: K, change: Partial<Extract<ChatEntry, { k: K }>>): void {
    store.set((state) => ({
      chat: state.chat.map((entry) => (entry.id === id && entry.k === k ? ({ ...entry, ...change } as ChatEntry) : entry)),
    }));
  }
  const updateAnswer = (id: number, change: Partial<AnswerEntry>) => updateEntry(id, 'a', change);

  async function ask(question: string, retry?: Retry, window?: WindowText, meeting?: string, options?: AskOptions): Promise<void> {
    if (running) return;
    const unkept = options !== undefined;
    store.set({ chatOpen: true });
    let thread = store.get().thread;
    let conversation = thread && !unkept ? conversationArgument(thread) : undefined;

    const earlier = retry && store.get().chat.find((entry) => entry.id === retry.answerId);
    const honoured = retry !== undefined && !keepsEarlierPair(thread, earlier);
    const chat = honoured
      ? store.get().chat.filter((entry) => entry.id !== retry.questionId && entry.id !== retry.answerId)
      : store.get().chat;
    const turns = contextTurns(chat);

    const questionId = ctx.nextChatId();
    const answerId = ctx.nextChatId();
    store.set({
      chat: [
        ...chat,
        { id: questionId, k: 'q', text: question },
        {
          id: answerId,
          k: 'a',
          question,
          answer: null,
          streamed: '',
          ...(meeting ? { meeting: { recordingId: meeting } } : {}),
          ...(unkept && thread ? { unkept: true } : {}),
        },
      ],
      asking: true,
    });
    const abort = new AbortController();
    const stopWithController = () => abort.abort();
    ctx.life.signal.addEventListener('abort', stopWithController);
    const mine = { abort, questionId, answerId, question };
    running = mine;
    const stillCurrent = (asked: Thread | null) => store.get().thread?.conversationId === asked?.conversationId;

    const pieces = gathered((text) =>
      store.set((state) => ({
        chat: state.chat.map((entry) => (entry.id === answerId && entry.k === 'a' ? { ...entry, streamed: entry.streamed + text } : entry)),
      })),
    );
    const send = () =>
      client.ask(
        question,
        pieces.add,
        turns,
        abort.signal,
        window,
        meeting ? { recordingId: meeting } : undefined,
        conversation,
      );

    try {
      let answer: Answer;
      try {
        answer = await send();
      } catch (error) {
        const clash =
          error instanceof ApiError &&
          error.status === 409 &&
          errorWord(error) === 'conversation_exists' &&
          conversation !== undefined &&
          'startConversation' in conversation &&
          thread !== null &&
          stillCurrent(thread);
        if (!clash || !thread) throw error;
        console.warn(`The id picked for a new chat, ${thread.conversationId}, is taken; asking with a fresh one`);
        thread = freshThread(thread.projectId);
        store.set({ thread });
        conversation = conversationArgument(thread);
        pieces.drop();
        updateAnswer(answerId, { streamed: '' });
        answer = await send();
      }
      if (!stillCurrent(thread)) {
        if (conversation) store.set((state) => ({ chatsVersion: state.chatsVersion + 1 }));
        return;
      }
      if (conversation && thread) checkKeptIn(answer, thread.conversationId);
      updateAnswer(answerId, { answer });
      if (conversation && thread && answer.conversationId === thread.conversationId) {
        const kept = thread.conversationId;
        store.set((state) => ({
          thread: state.thread?.conversationId === kept ? { ...state.thread, started: true } : state.thread,
          chatsVersion: state.chatsVersion + 1,
        }));
      }
    } catch (error) {
      if (abort.signal.aborted || !stillCurrent(thread)) return;
      console.error('Quillon could not answer a question', error);
      updateAnswer(answerId, {
        failed: askFailureText(error, conversation !== undefined),
        ...(error instanceof ApiError && error.status === 401 ? { signedOut: true } : {}),
      });
    } finally {
      pieces.drop();
      ctx.life.signal.removeEventListener('abort', stopWithController);
      if (running === mine) {
        running = null;
        store.set({ asking: false });
      }
    }
  }

  function abortRunning(): void {
    if (!running) return;
    running.abort.abort();
    running = null;
    store.set({ asking: false });
  }

  return {
    ask,
    setChatOpen: setterOf(store, 'chatOpen'),
    setPanelOpen: setterOf(store, 'panelOpen'),
    setPrefill: setterOf(store, 'prefill'),

    /** Puts an entry at the end of the chat and shows the chat; gives the entry's id. Saving and
     * reading post their own entries beside the questions. */
    post(entry: DistributiveOmit<ChatEntry, 'id'>): number {
      const id = ctx.nextChatId();
      store.set((state) => ({ chatOpen: true, chat: [...state.chat, { ...entry, id } as ChatEntry] }));
      return id;
    },

    updateEntry,

    /** The chat's entry `id`, while it is there. */
    entry(id: number): ChatEntry | undefined {
      return store.get().chat.find((shown) => shown.id === id);
    },

    /** Changes the chat's entries; `change` gets them as they are and gives them as they become. */
    editChat(change: (chat: ChatEntry[]) => ChatEntry[]): void {
      store.set((state) => ({ chat: change(state.chat) }));
    },

    stopAsk(): void {
      if (!running) return;
      const { questionId, answerId, question } = running;
      abortRunning();
      store.set((state) => ({
        chat: state.chat.filter((entry) => entry.id !== questionId && entry.id !== answerId),
        prefill: question,
      }));
    },

    newChat(): void {
      store.set({ chat: [] });
    },

    /** A fresh, empty conversation, in a project or none. */
    freshChat(projectId: string | null): void {
      abortRunning();
      store.set({ thread: freshThread(projectId), chat: [] });
    },

    /** The kept chat being opened, shown empty until its turns come. */
    showOpening(id: string): void {
      abortRunning();
      store.set({ thread: { conversationId: id, started: true, projectId: null }, chat: [] });
    },

    openChat(conversation: Conversation, messages: Message[]): void {
      abortRunning();
      store.set({
        thread: { conversationId: conversation.id, started: true, projectId: conversation.project?.id ?? null },
        chat: entriesOfTurns(messages, ctx.nextChatId),
      });
    },

    /** Deletes every kept chat of this cortel and starts a fresh one; gives how many went. The lists
     * of chats read again, so none of the deleted ones stays listed, and the chat on screen, which
     * was one of them, is emptied so the next question does not go out in it. */
    async deleteAllChats(): Promise<number> {
      const { deleted } = await client.call('deleteAllConversations');
      abortRunning();
      store.set((state) => ({ thread: freshThread(state.thread?.projectId ?? null), chat: [], chatsVersion: state.chatsVersion + 1 }));
      return deleted;
    },

    chatsChanged(): void {
      store.set((state) => ({ chatsVersion: state.chatsVersion + 1 }));
    },
  };
}
