// The addresses typed into the invite sheet, and what each invite's answer says.
import { ApiError } from '../../api/client';

/** Something, "@", something, ".", something, without spaces. */
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** Split at white space, commas and semicolons, lower-cased, each once, in the order typed. */
export function inviteAddresses(text: string): string[] {
  const words = text
    .split(/[\s,;]+/)
    .map((word) => word.toLowerCase())
    .filter((word) => word !== '');
  return [...new Set(words)];
}

export function isEmail(text: string): boolean {
  return EMAIL.test(text);
}

export const INVITED = 'Invited';
export const NOT_AN_EMAIL = 'Not a valid email';

/** The result line of an invite that failed. */
export function inviteFailure(error: unknown): string {
  if (error instanceof ApiError) {
    if (error.status === 400 || error.status === 422) return NOT_AN_EMAIL;
    if (error.status === 409) return 'Already a member';
    if (error.refusal) return error.refusal;
  }
  return 'That didn’t send. Try again.';
}

export function sendLabel(count: number, sending: boolean): string {
  if (sending) return 'Sending…';
  return count > 1 ? `Send ${count} invites` : 'Send invite';
}
