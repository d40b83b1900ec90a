// Kept chats: the service keeps a chat with its first answer (see `keepTurn`, called by `ask`),
// lists them newest change first, opens, renames and deletes them.
import { randomUUID } from 'node:crypto';
import type * as r from '../../../page/src/api/records';
import { type Handlers, signedIn } from '../call';
import { type CortelContent, type KeptChat, type Wire, iso } from '../fixtures';
import { refuse } from '../http';
import { contentOf, now, type World } from '../world';

type Answer = Wire<typeof r.Answer>;

const TITLE_CHARS = 60;

function chatById(content: CortelContent, id: string): KeptChat {
  const kept = content.conversations.find((chat) => chat.conversation.id === id);
  if (!kept) throw refuse(404, 'not_found', 'That chat isn’t here.');
  return kept;
}

/** Where a question goes: the started chat it names, or the chat it starts. */
export type ChatTarget = { conversationId?: string | undefined; startConversation?: { id: string; projectId: string | null } | undefined };

/** Refuses a chat to start under an id that is taken. */
export function checkChatTarget(content: CortelContent, target: ChatTarget): void {
  if (target.startConversation && content.conversations.some((chat) => chat.conversation.id === target.startConversation!.id)) {
    throw refuse(409, 'conversation_exists', 'A chat with that id exists already.');
  }
}

/** Keeps an answered question in its chat, starting the chat with its first answer. */
export function keepTurn(world: World, content: CortelContent, target: ChatTarget, question: string, answer: Answer): void {
  const at = iso(now(world));
  let kept: KeptChat;
  if (target.startConversation) {
    const { id, projectId } = target.startConversation;
    const project = content.projects.find((candidate) => candidate.id === projectId);
    kept = {
      conversation: {
        id,
        title: question.slice(0, TITLE_CHARS),
        project: project ? { id: project.id, slug: project.slug, name: project.name } : null,
        messageCount: 0,
        createdAt: at,
        updatedAt: at,
      },
      messages: [],
    };
  } else {
    // A chat this service never kept (a test's made-up id) keeps nothing.
    const found = content.conversations.find((chat) => chat.conversation.id === target.conversationId);
    if (!found) return;
    kept = found;
  }
  kept.messages.push({ id: randomUUID(), question, answer, withheld: false, withheldBecause: null, at });
  kept.conversation = { ...kept.conversation, messageCount: kept.messages.length, updatedAt: at };
  content.conversations = [kept, ...content.conversations.filter((chat) => chat !== kept)];
}

export const conversationHandlers: Handlers = {
  listConversations: (call) => {
    const content = contentOf(call.world, signedIn(call).cortelId);
    const { q, projectId, limit } = call.query;
    const words = q?.trim().toLowerCase() ?? '';
    const chats = content.conversations
      .map((chat) => chat.conversation)
      .filter((chat) => projectId === undefined || chat.project?.id === projectId)
      .filter((chat) => words === '' || chat.title.toLowerCase().includes(words));
    return { conversations: chats.slice(0, limit ?? 50) };
  },

  getConversation: (call) => {
    const kept = chatById(contentOf(call.world, signedIn(call).cortelId), call.params.id);
    return { conversation: kept.conversation, messages: kept.messages };
  },

  renameConversation: (call) => {
    const kept = chatById(contentOf(call.world, signedIn(call).cortelId), call.params.id);
    kept.conversation = { ...kept.conversation, title: call.body.title, updatedAt: iso(now(call.world)) };
    return { conversation: kept.conversation };
  },

  deleteConversation: (call) => {
    const content = contentOf(call.world, signedIn(call).cortelId);
    const kept = chatById(content, call.params.id);
    content.conversations = content.conversations.filter((chat) => chat !== kept);
    return { deleted: 1 };
  },

  deleteAllConversations: (call) => {
    const content = contentOf(call.world, signedIn(call).cortelId);
    const deleted = content.conversations.length;
    content.conversations = [];
    return { deleted };
  },
};
