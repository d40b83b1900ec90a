// The set-up's own words, shared by the set-up wizard and the coding-tools section of the
// settings dialog.
import { ApiError } from '../../api/client';
import { TOOL_NAMES } from '../../api/ai-tools';

export const NOT_LEFT_OUT = 'That project is not on the left-out list any more.';
export const KEY_NOT_REVOKED = 'The key Quillon made could not be revoked: ';
export const UNDO_KEY_NOT_REVOKED = ' The key could not be revoked: ';
export const DRAFT_SHAPE = 'Your coding assistant’s draft of About you was not in the expected shape';
export const draftCount = (count: number) => `Your coding assistant gave ${count} drafts instead of one`;
export const EMPTY_ANSWER = 'An answer cannot be empty';

/** The sentence a failed call leaves for the person: the service's refusal, the program's own
 * sentence, or the error's message. */
export function failureText(failure: unknown): string {
  if (failure instanceof ApiError) return failure.refusal ?? failure.message;
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'string') return failure;
  return String(failure);
}

export const ANTIGRAVITY_LEFT_OUT_NOTE =
  'While a project is left out, Quillon doesn’t read Antigravity sessions, because they don’t say which project they belong to.';

/** How a caught failure of the set-up is told: the session is gone, the network is, or a sentence. */
export type SetupFailure = { kind: 'signed_out' } | { kind: 'offline' } | { kind: 'error'; message: string };

/** Logs the failure with its context and says which kind it is. A failed fetch is a type error. */
export function classify(context: string, failure: unknown): SetupFailure {
  console.error(context, failure);
  if (failure instanceof ApiError) {
    if (failure.status === 401) return { kind: 'signed_out' };
    return { kind: 'error', message: failure.refusal ?? `Quillon answered with an error (${failure.status}).` };
  }
  if (failure instanceof TypeError) return { kind: 'offline' };
  if (failure instanceof Error) return { kind: 'error', message: failure.message };
  if (typeof failure === 'string') return { kind: 'error', message: failure };
  return { kind: 'error', message: JSON.stringify(failure) };
}
