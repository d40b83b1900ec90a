// The sentences a failed call shows, shared by the chat, the ask box and the drop target.
import { ApiError } from '../api/client';

export const OFFLINE = 'You’re offline. Try again once you’re connected.';
export const UNREACHABLE = 'Can’t reach Quillon. Check your connection, then try again.';

export function isOffline(): boolean {
  return typeof navigator !== 'undefined' && navigator.onLine === false;
}

/** The service's error word of a refusal ("conversation_exists", "not_available", …). */
export function errorWord(error: unknown): string | null {
  if (!(error instanceof ApiError)) return null;
  const body = error.body;
  return typeof body === 'object' && body !== null && 'error' in body && typeof body.error === 'string' ? body.error : null;
}

/** A network failure: the platform's fetch rejects with a type error. */
function unreachable(error: unknown): boolean {
  return error instanceof TypeError && !isOffline();
}

/** "Not saved. …": why a note, a file or a window was not saved. */
export function saveFailureText(error: unknown): string {
  if (error instanceof ApiError) {
    const refusal = error.refusal;
    if (!refusal) return 'Not saved. Something went wrong. Try again.';
    return `Not saved. ${/[.!?]$/.test(refusal) ? refusal : `${refusal}.`}`;
  }
  if (isOffline()) return `Not saved. ${OFFLINE}`;
  if (unreachable(error)) return `Not saved. ${UNREACHABLE}`;
  return 'Not saved. Something went wrong. Try again.';
}

/** Routes whose 404 means this page is older than the service it talks to. */
const outOfDateRoutes = ['listConversations', 'deleteAllConversations', 'updateProjectSettings'];

/** Whether the service answered as a newer one does to a page that is behind it. */
export function olderThanServer(error: unknown): boolean {
  if (!(error instanceof ApiError)) return false;
  return (error.status === 403 && errorWord(error) === 'not_available') || (error.status === 404 && outOfDateRoutes.includes(error.route));
}

/** What an answer entry says when asking failed; `inConversation` when a conversation was sent. */
export function askFailureText(error: unknown, inConversation: boolean): string {
  if (inConversation && olderThanServer(error)) return 'Reload to see the latest Quillon.';
  if (error instanceof ApiError && error.status === 403 && errorWord(error) === 'project_not_visible') {
    return 'You can no longer see this chat’s project. Start a new chat to keep asking.';
  }
  const refusal = error instanceof ApiError ? error.refusal : null;
  if (refusal) return refusal;
  if (isOffline()) return OFFLINE;
  if (unreachable(error)) return UNREACHABLE;
  return 'That didn’t work. Nothing was lost; try again.';
}

/** The text a refused change shows: the service's own sentence when it gave one. */
export function refusalOr(error: unknown, fallback: string): string {
  return (error instanceof ApiError ? error.refusal : null) ?? fallback;
}
