// What the window shows when nobody is signed in: an e-mail code, and in the desktop window a
// sign-in through the system browser; on the web site the Google and Microsoft sign-in pages the
// service names. Also the invitation, the error words the service's sign-in pages send back in
// the address, and the invite-only state of the service.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { ApiClient } from '../../api/client';
import type { Session } from '../../api/records';
import { AppearanceButton } from '../../kit/appearance';
import { SignInScene } from '../../kit/figures/signin-scene';
import { appMarks } from '../../domain/apps/app-marks';
import { useData } from '../../kit/load';
import { Logo } from '../../kit/mark';
import { Button } from '../../kit/ui/button';
import { refusalOr } from '../../controller/failures';
import { type AppHost, useAppHost } from '../../bridge/host';
import { EmailCodeForm, type Verified } from './EmailCodeForm';
import { InviteOnlyNotice, Message, OrDivider, signInError } from './notices';
import { webLink } from '../../kit/links';
import './signin.css';

export interface SignInScreenProps {
  client: ApiClient;
  productName: string;
  /** The first run's address, for "Create your account" and new accounts. */
  onboardingHref: string;
  /** Tells the session gate that someone is signed in now. */
  onSignedIn: () => void;
}

/** What the page's address asks of the screen when it is first shown. */
export interface AddressAsks {
  /** The message of the `error` word, when the word is known. */
  error: string | null;
  /** The invited address, when `invite` holds one. */
  invite: string | null;
  /** The Microsoft account's address to confirm with an e-mail code. */
  microsoftEmail: string | null;
}

const ONCE_KEYS = ['microsoft', 'email', 'error'];

export function addressAsks(search: string): AddressAsks {
  const query = new URLSearchParams(search);
  const invite = (query.get('invite') ?? '').trim();
  const email = (query.get('email') ?? '').trim();
  return {
    error: signInError(query.get('error')),
    invite: invite.includes('@') ? invite : null,
    microsoftEmail: query.get('microsoft') === 'verify' && email !== '' ? email : null,
  };
}

/** The address without the keys the screen reads only once; the rest stays as it was. */
export function withoutOnceKeys(href: string): string {
  const address = new URL(href);
  for (const key of ONCE_KEYS) address.searchParams.delete(key);
  return address.href;
}

export function SignInScreen({ client, productName, onboardingHref, onSignedIn }: SignInScreenProps) {
  const [asks] = useState(() => addressAsks(window.location.search));
  const options = useData(() => client.call('authOptions'), [client]);
  const { signInWithBrowser, onCommand } = useAppHost();
  const trayAsked = useTrayAsk(onCommand);

  useEffect(() => {
    const cleaned = withoutOnceKeys(window.location.href);
    if (cleaned !== window.location.href) window.history.replaceState(window.history.state, '', cleaned);
  }, []);

  const toFirstRun = () => window.location.replace(onboardingHref);
  const verified = (answer: Verified) => (answer.created ? toFirstRun() : onSignedIn());
  const googleUrl = webLink(options?.googleUrl);
  const microsoftUrl = webLink(options?.microsoftUrl);

  if (asks.invite !== null) {
    return (
      <SignInLayout>
        <h1 className="auth-title">You’re invited</h1>
        <p className="muted">
          Create your account with <b>{asks.invite}</b>.
        </p>
        <EmailCodeForm
          client={client}
          askName
          initialEmail={asks.invite}
          googleUrl={googleUrl}
          microsoftUrl={microsoftUrl}
          submitLabel="Create account"
          onVerified={verified}
        />
        <p className="auth-foot small muted">
          Already have an account? <a href="/">Sign in</a>
        </p>
      </SignInLayout>
    );
  }

  const foot = options && (
    <p className="auth-foot small muted">
      New here? {options.flags.open_signups ? <a href={onboardingHref}>Create your account</a> : <InviteOnlyNotice />}
    </p>
  );
  return (
    <SignInLayout>
      <h1 className="auth-title">Sign in to {productName}</h1>
      <p className="muted">Your digital cortel, at work and everywhere else. Your AI tools use it too.</p>
      {asks.error && (
        <p className="auth-error" role="alert">
          <Message text={asks.error} />
        </p>
      )}
      {trayAsked && (
        <p className="auth-error" role="alert">
          {trayAsked}
        </p>
      )}
      {options?.provider === 'local' && <SamplePeople client={client} users={options.users} onSignedIn={onSignedIn} />}
      {signInWithBrowser ? (
        <DesktopSignIn
          client={client}
          signInWithBrowser={signInWithBrowser}
          google={googleUrl !== null}
          onVerified={verified}
          onSession={(session) => (session.onboarded ? onSignedIn() : toFirstRun())}
          foot={foot}
        />
      ) : (
        <>
          <EmailCodeForm
            client={client}
            googleUrl={googleUrl}
            microsoftUrl={microsoftUrl}
            microsoftEmail={asks.microsoftEmail}
            submitLabel="Sign in"
            onVerified={verified}
          />
          {foot}
        </>
      )}
    </SignInLayout>
  );
}

export const RECORD_SIGNED_OUT = 'Recording needs you to be signed in. Sign in, then choose Record meeting again.';

/** What the screen says when the tray asked this window to record while nobody is signed in: the
 * tray brings the window forward, and without a word the person would not know why. */
function useTrayAsk(onCommand: AppHost['onCommand']): string | null {
  const [said, setSaid] = useState<string | null>(null);
  useEffect(() => {
    if (!onCommand) return;
    return onCommand((command: unknown) => {
      if (command === 'record') setSaid(RECORD_SIGNED_OUT);
    });
  }, [onCommand]);
  return said;
}

/** The two columns: the screen with the product's header, and the sign-in scene beside it. */
function SignInLayout({ children }: { children: ReactNode }) {
  return (
    <div className="auth-page">
      <main className="auth-main">
        <header className="auth-head">
          <Logo size={26} />
          <span className="header-space" />
          <AppearanceButton />
        </header>
        <div className="auth-body stack">{children}</div>
      </main>
      <aside className="auth-aside">
        <SignInScene marks={appMarks} />
      </aside>
    </div>
  );
}

interface DesktopSignInProps {
  client: ApiClient;
  signInWithBrowser: (provider?: string) => Promise<Session>;
  /** Whether the service offers Google. */
  google: boolean;
  onVerified: (answer: Verified) => void;
  onSession: (session: Session) => void;
  foot: ReactNode;
}

/** The desktop window's body: the e-mail code, or the system browser (with Google, or as on the web). */
function DesktopSignIn({ client, signInWithBrowser, google, onVerified, onSession, foot }: DesktopSignInProps) {
  const attempts = useRef(0);
  const [waiting, setWaiting] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  async function inBrowser(provider?: string) {
    attempts.current += 1;
    const attempt = attempts.current;
    setFailure(null);
    setWaiting(true);
    try {
      const session = await signInWithBrowser(provider);
      // Only the latest attempt counts; an older one's link is no longer awaited anyway.
      if (attempt === attempts.current) onSession(session);
    } catch (error) {
      if (attempt !== attempts.current) return;
      setFailure(error instanceof Error ? error.message : String(error));
      setWaiting(false);
    }
  }

  return (
    <>
      <EmailCodeForm
        client={client}
        submitLabel="Sign in"
        onVerified={onVerified}
        after={
          google && (
            <>
              <OrDivider />
              <Button variant="outline" onClick={() => void inBrowser('google')}>
                Continue with Google
              </Button>
            </>
          )
        }
      />
      {waiting && (
        <p className="auth-waiting small muted" role="status">
          Finish signing in in your browser, then come back here. Nothing opened? Try again.
        </p>
      )}
      {failure !== null && (
        <p className="auth-error" role="alert">
          {failure}
        </p>
      )}
      {foot}
      <div className="auth-browser stack">
        <p className="small muted">Already signed in on the web?</p>
        <Button variant="outline" onClick={() => void inBrowser()}>
          Use your browser
        </Button>
      </div>
    </>
  );
}

interface SamplePerson {
  email: string;
  name: string;
  cortel: string;
}

/** The people a local service offers: choosing one signs in as that person. */
export function SamplePeople({ client, users, onSignedIn }: { client: ApiClient; users: SamplePerson[]; onSignedIn: () => void }) {
  const [failure, setFailure] = useState<string | null>(null);
  const choose = async (email: string) => {
    setFailure(null);
    try {
      await client.call('signIn', { body: { email } });
    } catch (error) {
      setFailure(refusalOr(error, error instanceof Error ? error.message : String(error)));
      return;
    }
    onSignedIn();
  };
  return (
    <div className="auth-people stack">
      {users.map((user) => (
        <Button key={user.email} variant="outline" className="auth-person" onClick={() => void choose(user.email)}>
          <span className="auth-person-name">{user.name}</span>
          <span className="tiny muted">{`${user.email} · ${user.cortel}`}</span>
        </Button>
      ))}
      {failure && (
        <p className="auth-error" role="alert">
          {failure}
        </p>
      )}
      <OrDivider />
    </div>
  );
}
