// The ask slice: the chat beside every view, the question being asked in it and the conversation
// it is kept in.
import type { ChatEntry } from '../../domain/chat-rows/chat-entry';
import { defineSlice } from '../../controller/slice';
import { askActions } from './ask';
import { freshThread, type Thread } from './thread';
import { voiceNoteActions } from './voice-notes';

export interface AskState {
  chat: ChatEntry[];
  /** The conversation the next question is kept in; none without the chat-first shell. */
  thread: Thread | null;
  /** Goes up whenever the kept chats changed, so their lists read them again. */
  chatsVersion: number;
  asking: boolean;
  /** Text the ask box takes in when it is next drawn. */
  prefill: string | null;
  chatOpen: boolean;
  /** The quick panel (ask or save from anywhere). */
  panelOpen: boolean;
}

export const askSlice = defineSlice({
  key: 'ask',
  needs: [],
  initial: (data, opening): AskState => ({
    chat: [],
    thread: data.session.flags.chat_shell ? freshThread() : null,
    chatsVersion: 0,
    asking: false,
    prefill: null,
    chatOpen: opening.chatOpen,
    panelOpen: false,
  }),
  actions: (ctx) => ({ ...askActions(ctx), ...voiceNoteActions(ctx) }),
});

declare module '../../controller/slice' {
  interface Slices {
    ask: typeof askSlice;
  }
}
