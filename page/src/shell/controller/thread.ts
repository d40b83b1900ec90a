import type { Thread } from './types';

/** A new conversation: its id is made here, and the service keeps it with its first answer. */
export function freshThread(projectId: string | null = null): Thread {
  return { conversationId: crypto.randomUUID(), started: false, projectId };
}
