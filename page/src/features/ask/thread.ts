// The conversation the chat asks in.

/** The current conversation of the chat. */
export interface Thread {
  conversationId: string;
  /** True once the service kept a first answer in it. */
  started: boolean;
  projectId: string | null;
}

/** A new conversation: its id is made here, and the service keeps it with its first answer. */
export function freshThread(projectId: string | null = null): Thread {
  return { conversationId: crypto.randomUUID(), started: false, projectId };
}
