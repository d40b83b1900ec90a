// How the chat-first shell words what went wrong in its dialogs.
import { ApiError } from '../../api/client';
import { olderThanServer } from '../../controller/failures';

export const RELOAD_TEXT = 'Reload to see the latest Quillon.';
export const CHAT_GONE_TEXT = 'This chat was deleted.';

export function isStatus(error: unknown, ...statuses: number[]): boolean {
  return error instanceof ApiError && statuses.includes(error.status);
}

/** The sentence a rename or delete dialog shows for its failure. */
export function chatChangeFailure(error: unknown, verb: 'rename' | 'delete'): string {
  if (olderThanServer(error)) return RELOAD_TEXT;
  if (isStatus(error, 404)) return CHAT_GONE_TEXT;
  return (error instanceof ApiError ? error.refusal : null) ?? `Couldn’t ${verb} the chat. Try again.`;
}

/** The sentence the project settings dialog shows when saving failed. */
export function settingsFailure(error: unknown): string {
  if (olderThanServer(error)) return RELOAD_TEXT;
  return (error instanceof ApiError ? error.refusal : null) ?? 'Not saved. Something went wrong. Try again.';
}
