// The e-mail code form: an address (and a name, for a new account), then the code the service
// e-mailed, checked at once when its sixth digit is typed. Also the first run's account step.
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { ApiError, type Answered, type ApiClient } from '../../api/client';
import { RefusalBody } from '../../api/records';
import { play } from '../../kit/sounds';
import { Button } from '../../kit/ui/button';
import { CodeField } from '../../kit/ui/otp';
import { INVITE_ONLY_NOTICE, Message, OrDivider, UNVERIFIED } from './notices';
import { webLink } from '../../kit/links';
import { GoogleMark, MicrosoftMark } from './provider-marks';

/** How long after a send the same address gets no new code (and "Send a new code" waits). */
export const RESEND_WAIT_MS = 30_000;
const CODE_LENGTH = 6;
const LONG_CODE_MAX = 24;

const TOO_MANY = 'Too many codes. Try again in a few minutes.';
const NOT_SENT = 'We couldn’t send a code to that email. Check it and try again.';
const WRONG_CODE = 'That code didn’t work. Check it or send a new one.';

export type Verified = Answered<'verifySignInCode'>;

export interface EmailCodeFormProps {
  client: ApiClient;
  /** Asks the person's name too (a new account). */
  askName?: boolean;
  googleUrl?: string | null;
  microsoftUrl?: string | null;
  initialEmail?: string;
  /** The Microsoft account's address that an e-mail code must confirm, or none. */
  microsoftEmail?: string | null;
  /** The label of the button that checks the code. */
  submitLabel: string;
  onVerified: (answer: Verified) => void;
  /** Shown under the first step's form. */
  after?: ReactNode;
}

/** The status and error word of a refusal the person can act on; null for anything else. */
function refusalOf(failure: unknown): { status: number; word: string | null } | null {
  if (!(failure instanceof ApiError) || failure.status >= 500) return null;
  const body = RefusalBody.safeParse(failure.body);
  return { status: failure.status, word: body.success ? body.data.error : null };
}

/** A reviewer code keeps letters, digits, "_" and "-", at most 24 of them. */
export function reviewerCode(text: string): string {
  return text.replace(/[^A-Za-z0-9_-]/g, '').slice(0, LONG_CODE_MAX);
}

function complete(code: string, long: boolean): boolean {
  return long ? code.length >= CODE_LENGTH && code.length <= LONG_CODE_MAX : code.length === CODE_LENGTH;
}

/** Seconds until a new code may be sent: 30 less the whole seconds since the last send. */
export function secondsLeft(sentAt: number, now: number): number {
  return Math.max(0, RESEND_WAIT_MS / 1000 - Math.floor((now - sentAt) / 1000));
}

/** Network failures and the service's own faults show nothing on the form; they go to the console. */
function unshown(work: Promise<unknown>, what: string): void {
  work.catch((failure: unknown) => console.error(what, failure));
}

export function EmailCodeForm({
  client,
  askName = false,
  googleUrl = null,
  microsoftUrl = null,
  initialEmail = '',
  microsoftEmail = null,
  submitLabel,
  onVerified,
  after,
}: EmailCodeFormProps) {
  const [name, setName] = useState('');
  const [email, setEmail] = useState(microsoftEmail ?? initialEmail);
  const [confirming, setConfirming] = useState(microsoftEmail ? microsoftEmail.toLowerCase() : null);
  const [code, setCode] = useState('');
  const [sentTo, setSentTo] = useState<string | null>(null);
  const [longCode, setLongCode] = useState(false);
  const [lastSend, setLastSend] = useState<{ email: string; at: number } | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [newCode, setNewCode] = useState(false);
  const codeField = useRef<HTMLInputElement>(null);

  const wait = lastSend ? secondsLeft(lastSend.at, now) : 0;
  const counting = sentTo !== null && wait > 0;
  useEffect(() => {
    if (!counting) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [counting]);

  async function send(address: string): Promise<boolean> {
    setError(null);
    setBusy(true);
    try {
      const answer = await client.call('sendSignInCode', { body: { email: address } });
      const at = Date.now();
      setLastSend({ email: address, at });
      setNow(at);
      setLongCode(answer.longCode === true);
      setSentTo(address);
      return true;
    } catch (failure) {
      const refusal = refusalOf(failure);
      if (!refusal) throw failure;
      setError(refusal.status === 429 ? TOO_MANY : NOT_SENT);
      return false;
    } finally {
      setBusy(false);
    }
  }

  function submitAddress(event: FormEvent) {
    event.preventDefault();
    const address = email.trim();
    if (busy || !address || (askName && !name.trim())) return;
    setCode('');
    setNewCode(false);
    if (lastSend?.email === address && Date.now() - lastSend.at < RESEND_WAIT_MS) {
      setError(null);
      setSentTo(address);
      return;
    }
    unshown(send(address), 'Quillon could not send a sign-in code');
  }

  async function resend(address: string): Promise<void> {
    setCode('');
    if (await send(address)) setNewCode(true);
    codeField.current?.focus();
  }

  async function check(value: string): Promise<void> {
    if (sentTo === null || busy || !complete(value, longCode)) return;
    setError(null);
    setNewCode(false);
    setBusy(true);
    try {
      const answer = await client.call('verifySignInCode', {
        body: {
          email: sentTo,
          code: value,
          ...(askName ? { name: name.trim() } : {}),
          ...(confirming !== null && sentTo.toLowerCase() === confirming ? { linkMicrosoft: true } : {}),
        },
      });
      play('saved');
      onVerified(answer);
    } catch (failure) {
      const refusal = refusalOf(failure);
      if (!refusal) throw failure;
      if (refusal.status === 403) setError(refusal.word === 'invite_only' ? INVITE_ONLY_NOTICE : UNVERIFIED);
      else setError(WRONG_CODE);
      play('error');
      codeField.current?.focus();
      codeField.current?.select();
    } finally {
      setBusy(false);
    }
  }

  const checkCode = (value: string) => unshown(check(value), 'Quillon could not check the sign-in code');

  function differentEmail() {
    setSentTo(null);
    setConfirming(null);
    setError(null);
    setNewCode(false);
  }

  const errorLine = error && (
    <p className="auth-error" role="alert">
      <Message text={error} />
    </p>
  );
  const invalid = error ? true : undefined;
  const typed = <T,>(set: (value: T) => void) => (value: T) => {
    setError(null);
    set(value);
  };

  if (sentTo === null) {
    const google = webLink(googleUrl);
    const microsoft = webLink(microsoftUrl);
    return (
      <div className="stack">
        {(google || microsoft) && (
          <>
            <div className="auth-providers stack">
              {google && (
                <a className="btn outline auth-provider" href={google}>
                  <GoogleMark />
                  Continue with Google
                </a>
              )}
              {microsoft && (
                <a className="btn outline auth-provider" href={microsoft}>
                  <MicrosoftMark />
                  Continue with Microsoft
                </a>
              )}
            </div>
            <OrDivider />
          </>
        )}
        <form className="auth-form stack" onSubmit={submitAddress} noValidate>
          {askName && (
            <input
              className="field"
              aria-label="Your name"
              placeholder="Your name"
              autoComplete="name"
              required
              autoFocus
              value={name}
              onChange={(event) => typed(setName)(event.target.value)}
            />
          )}
          <input
            className="field"
            type="email"
            aria-label="Email"
            placeholder="you@example.com"
            autoComplete="email"
            autoFocus={!askName}
            aria-invalid={invalid}
            value={email}
            onChange={(event) => typed(setEmail)(event.target.value)}
          />
          {errorLine}
          <Button type="submit" disabled={busy}>
            {busy ? 'Sending…' : 'Send code'}
          </Button>
        </form>
        {after}
      </div>
    );
  }

  return (
    <form
      className="auth-form stack"
      onSubmit={(event) => {
        event.preventDefault();
        checkCode(code);
      }}
      noValidate
    >
      <p className="auth-line">
        {longCode ? (
          <>
            Enter the reviewer code for <b>{sentTo}</b>.
          </>
        ) : (
          <>
            We emailed a 6-digit code to <b>{sentTo}</b>. It works for 10 minutes.
          </>
        )}
      </p>
      {longCode ? (
        <input
          ref={codeField}
          className="field"
          aria-label="Reviewer code"
          placeholder="Reviewer code"
          autoComplete="one-time-code"
          autoFocus
          aria-invalid={invalid}
          value={code}
          onChange={(event) => typed(setCode)(reviewerCode(event.target.value))}
        />
      ) : (
        <CodeField
          ref={codeField}
          length={CODE_LENGTH}
          aria-label="Code"
          autoFocus
          aria-invalid={invalid}
          value={code}
          onChange={typed(setCode)}
          onComplete={checkCode}
        />
      )}
      {errorLine}
      {newCode && (
        <p className="muted small" role="status">
          We sent a new code.
        </p>
      )}
      <Button type="submit" disabled={busy || !complete(code, longCode)}>
        {busy ? 'Checking…' : submitLabel}
      </Button>
      <div className="auth-code-links">
        <Button type="button" variant="link" onClick={differentEmail}>
          Use a different email
        </Button>
        <Button
          type="button"
          variant="link"
          disabled={busy || wait > 0}
          onClick={() => unshown(resend(sentTo), 'Quillon could not send a new sign-in code')}
        >
          {wait > 0 ? `Send a new code in ${wait}s` : 'Send a new code'}
        </Button>
      </div>
    </form>
  );
}
