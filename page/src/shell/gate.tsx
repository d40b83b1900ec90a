// The session gate: asks the service who is signed in and shows the signed-in window, the
// sign-in screen, or a way to try again when the service can't be reached.
import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import { ApiError, type Answered, type ApiClient } from '../api/client';
import { EmptyState } from '../kit/empty';
import { Button } from '../kit/ui/button';
import { SignInScreen } from './first-views';
import { Opening } from './opening';

export type GateState = 'checking' | 'in' | 'out' | 'unreachable';

/** What an answer (or failure) of the session question means for the gate. */
export function gateStateOf(outcome: { ok: true } | { error: unknown }): GateState {
  if ('ok' in outcome) return 'in';
  return outcome.error instanceof ApiError && outcome.error.status === 401 ? 'out' : 'unreachable';
}

/** The session answer that let the person in, when the gate asked (not after a sign-in): the
 * signed-in window opens its cortel with it rather than asking again. */
const GateSession = createContext<Answered<'getSession'> | undefined>(undefined);
export const useGateSession = () => useContext(GateSession);

interface SessionGateProps {
  client: ApiClient;
  productName: string;
  onboardingHref: string;
  children: ReactNode;
}

export function SessionGate({ client, productName, onboardingHref, children }: SessionGateProps) {
  const [state, setState] = useState<GateState>('checking');
  const [session, setSession] = useState<Answered<'getSession'>>();
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    let mounted = true;
    setState('checking');
    client.call('getSession').then(
      (answer) => {
        if (!mounted) return;
        setSession(answer);
        setState(gateStateOf({ ok: true }));
      },
      (error: unknown) => {
        const next = gateStateOf({ error });
        // A stored session the service refused: the sign-in's code did not load with the
        // session check, so the opening view stays until it is there (no empty window between).
        const ready = next === 'out' ? SignInScreen.preload().catch(() => {}) : Promise.resolve();
        void ready.then(() => mounted && setState(next));
      },
    );
    return () => {
      mounted = false;
    };
  }, [client, attempt]);

  switch (state) {
    case 'checking':
      return <Opening productName={productName} />;
    case 'in':
      return <GateSession.Provider value={session}>{children}</GateSession.Provider>;
    case 'out':
      return (
        <SignInScreen
          client={client}
          productName={productName}
          onboardingHref={onboardingHref}
          onSignedIn={() => {
            setSession(undefined);
            setState('in');
          }}
        />
      );
    case 'unreachable':
      return (
        <div className="boot">
          <EmptyState
            size="lg"
            mood="oops"
            title={`Can’t reach ${productName}`}
            line="Check your connection, then try again."
            action={
              <Button variant="outline" onClick={() => setAttempt((n) => n + 1)}>
                Try again
              </Button>
            }
          />
        </div>
      );
  }
}
