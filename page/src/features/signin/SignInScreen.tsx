// What the window shows when nobody is signed in. The sign-in screens (e-mail code, the browser,
// the invitation) take this place; until then it offers the local service's sample people.
import { useState } from 'react';
import type { ApiClient } from '../../api/client';
import { useData } from '../../kit/load';
import { Button } from '../../kit/ui/button';
import { refusalOr } from '../../shell/controller/cortels';

export interface SignInScreenProps {
  client: ApiClient;
  productName: string;
  /** The first run's address, for "Create your account". */
  onboardingHref: string;
  /** Tells the session gate that someone is signed in now. */
  onSignedIn: () => void;
}

export function SignInScreen({ client, productName, onSignedIn }: SignInScreenProps) {
  const options = useData(() => client.call('authOptions'), [client]);
  return (
    <main className="auth-page">
      <div className="auth-body stack">
        <h1 className="auth-title">Sign in to {productName}</h1>
        <p className="muted">Your digital cortel, at work and everywhere else. Your AI tools use it too.</p>
        {options?.provider === 'local' && <SamplePeople client={client} users={options.users} onSignedIn={onSignedIn} />}
      </div>
    </main>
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
    </div>
  );
}
