// The first run of a new account (the address "/?onboarding=1"). It asks who is signed in and
// how this service signs people up, then runs one of three flows: the desktop set-up for a
// person not yet onboarded when the host can set up, the agent onboarding when the session's
// flag asks for it, or the classic steps.
import { type ComponentType, useEffect, useState } from 'react';
import { type Answered, ApiError, type ApiClient } from '../../api/client';
import type { Session } from '../../api/records';
import { LoadError } from '../../kit/empty';
import { useAppHost } from '../../bridge/host';
import type { Platform } from '../../bridge/native';
import { AgentOnboarding } from './AgentOnboarding';
import { type AppConnect, type CodeFormProps, FirstRunSteps } from './first-run/FirstRunSteps';
import { startAsks } from './first-run/plan';

export interface FirstRunRootProps {
  client: ApiClient;
  platform: Platform;
  /** Leaves the first run for the signed-in window. */
  open: () => void;
  /** The desktop set-up, shown first to a person not yet onboarded when the host can set up. */
  wizard: ComponentType<{ client: ApiClient; session: Session; onOpen: () => void; onNotNow: () => void }>;
  /** Connects an outside app through its sign-in window. */
  connect: (client: ApiClient, app: string) => ReturnType<AppConnect>;
  /** The e-mail code sign-up of a service that signs people in by code. */
  codeForm: ComponentType<CodeFormProps>;
  /** Said in place of a sign-up the service keeps to invited people. */
  inviteOnly: ComponentType;
}

/** Why the first run could not start, as the person reads it. */
function loadFailure(error: unknown): string {
  if (error instanceof ApiError) return error.refusal ?? 'The service didn’t answer. Try again in a moment.';
  return 'Quillon couldn’t reach the service. Check your connection, then try again.';
}

interface Started {
  session: Session | null;
  options: Answered<'authOptions'>;
}

/** Who is signed in (none on a 401) and how the service signs people up. */
async function start(client: ApiClient): Promise<Started> {
  const [session, options] = await Promise.all([
    client.call('getSession').catch((error: unknown) => {
      if (error instanceof ApiError && error.status === 401) return null;
      throw error;
    }),
    client.call('authOptions'),
  ]);
  return { session, options };
}

export function FirstRunRoot({ client, open, wizard: Wizard, connect, codeForm, inviteOnly }: FirstRunRootProps) {
  const host = useAppHost();
  const [started, setStarted] = useState<Started | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const [notNow, setNotNow] = useState(false);
  const [asks] = useState(() => startAsks(window.location.search));

  useEffect(() => {
    let live = true;
    setFailure(null);
    start(client).then(
      (answer) => live && setStarted(answer),
      (error: unknown) => live && setFailure(loadFailure(error)),
    );
    return () => {
      live = false;
    };
  }, [client, attempt]);

  if (failure !== null) {
    return (
      <div className="first-run-failed" data-view="Get started">
        <LoadError message={failure} retry={() => setAttempt((n) => n + 1)} />
      </div>
    );
  }
  if (!started) return null;
  const { session, options } = started;
  if (session && host.setup && !session.onboarded && !notNow) {
    return <Wizard client={client} session={session} onOpen={open} onNotNow={() => setNotNow(true)} />;
  }
  if (session?.flags.agent_onboarding) return <AgentOnboarding client={client} session={session} open={open} />;
  return (
    <FirstRunSteps
      client={client}
      session={session}
      options={options}
      asks={asks}
      open={open}
      connect={(app) => connect(client, app)}
      codeForm={codeForm}
      inviteOnly={inviteOnly}
    />
  );
}
