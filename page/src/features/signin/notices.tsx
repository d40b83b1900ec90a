// What the sign-in screens share: the invite-only notice, the error words of the service's sign-in
// pages, the check of the provider links the service names, and the "or" divider.
import { MICROSOFT_UNCONFIRMED, SIGN_IN_UNFINISHED } from '../../api/contract';
import { INVITE_ONLY } from '../../api/records';

/** The product web site's early-access page. */
export const EARLY_ACCESS_URL = 'https://quillonhq.com/early-access';

/** Shown in place of a sentence: the service lets only invited people in. */
export const INVITE_ONLY_NOTICE = 'invite_only';

export function InviteOnlyNotice() {
  return (
    <>
      {INVITE_ONLY}.{' '}
      <a href={EARLY_ACCESS_URL} target="_blank" rel="noreferrer">
        Get early access
      </a>
    </>
  );
}

/** The address belongs to an account that was never confirmed. */
export const UNVERIFIED = 'That email is used by an account that hasn’t been confirmed yet.';

/** The messages of the error words a sign-in page sends back in the address. */
export const signInErrors: Record<string, string> = {
  unverified: UNVERIFIED,
  expired: 'That sign-in took too long. Try again.',
  invite_only: INVITE_ONLY_NOTICE,
  microsoft_unconfirmed: MICROSOFT_UNCONFIRMED,
  failed: SIGN_IN_UNFINISHED,
};

/** The message of an error word, or none for a word the screens don't know. */
export function signInError(word: string | null): string | null {
  return word !== null && Object.hasOwn(signInErrors, word) ? (signInErrors[word] ?? null) : null;
}

/** A message or the invite-only notice, as the screens show it. */
export function Message({ text }: { text: string }) {
  return text === INVITE_ONLY_NOTICE ? <InviteOnlyNotice /> : <>{text}</>;
}

export function OrDivider() {
  return (
    <div className="auth-or" role="separator">
      <span>or</span>
    </div>
  );
}
