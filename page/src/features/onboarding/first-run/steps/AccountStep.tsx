// The first step: an account, made with a sign-in code or (on the simple provider) an email.
import type { ComponentType } from 'react';
import type { Answered, ApiClient } from '../../../../api/client';
import { Button } from '../../../../kit/ui/button';
import type { FirstRun } from '../use-first-run';

export interface CodeFormProps {
  client: ApiClient;
  askName?: boolean;
  googleUrl?: string | null;
  microsoftUrl?: string | null;
  submitLabel: string;
  onVerified: (answer: Answered<'verifySignInCode'>) => void;
}

export function AccountStep({ run, client, options, codeForm: CodeForm }: {
  run: FirstRun;
  client: ApiClient;
  options: Answered<'authOptions'>;
  codeForm: ComponentType<CodeFormProps>;
}) {
  if (options.provider === 'better-auth') {
    return (
      <>
        <h1 className="auth-title">Create your account</h1>
        <p className="muted">Your digital cortel. Your AI tools use it too.</p>
        <CodeForm
          client={client}
          askName
          googleUrl={options.googleUrl}
          microsoftUrl={options.microsoftUrl}
          submitLabel="Create account"
          onVerified={run.verified}
        />
        <p className="auth-foot small muted">
          Already have an account? <a href="/">Sign in</a>
        </p>
      </>
    );
  }
  const noEmail = run.email.trim() === '';
  const signUp = () => void run.signUp();
  return (
    <>
      <h1 className="auth-title">Create your account</h1>
      <div className="stack">
        <Button variant="outline" onClick={signUp} disabled={noEmail}>
          Continue with Google
        </Button>
        {run.flags.microsoft_365 && (
          <Button variant="outline" onClick={signUp} disabled={noEmail}>
            Continue with Microsoft
          </Button>
        )}
        <div className="auth-or">or</div>
        <label className="first-run-field">
          <span>Email</span>
          <input className="field" type="email" value={run.email} onChange={(event) => run.setEmail(event.target.value)} placeholder="you@example.com" />
        </label>
        <Button onClick={signUp} disabled={noEmail}>
          Continue with email
        </Button>
        {run.companyEdition && (
          <p className="small muted">
            Company with single sign-on?{' '}
            <button type="button" className="link-button" onClick={signUp}>
              Sign in with SSO
            </button>
          </p>
        )}
      </div>
    </>
  );
}
