// The quick bar's page for one start: checks the session, then shows the signed-in quick bar or
// the signed-out card, with the resting bubble while it does not know yet.
import { useCallback, useEffect, useState } from 'react';
import { ApiError, type ApiClient } from '../../api/client';
import { ThemeProvider } from '../../kit/appearance';
import { Pip } from '../../kit/figures/pip';
import { Toaster } from '../../kit/toast';
import { TooltipProvider } from '../../kit/ui/menu';
import { AppController, type WindowFeatures } from '../../controller/controller';
import { ApiContext, AppHostContext, type AppHost } from '../../bridge/host';
import type { CortelData } from '../../controller/loader';
import { quickBarData } from './data';
import type { PipShell } from './pip-shell';
import { PipSignedIn } from './PipSignedIn';
import { PipSignedOut } from './PipSignedOut';
import './pip.css';

export const HOME = '#/home';

/** How the last session ended, when the card was open: whether a send was cut off by it, and
 * whether the page had the keyboard. */
export interface Snapshot {
  cut: boolean;
  keyboard: boolean;
}

export interface PipPageProps {
  client: ApiClient;
  /** The slices the quick bar's controller composes. */
  features: WindowFeatures;
  host: AppHost;
  shell: PipShell;
  snapshot: Snapshot | null;
  /** Told when a send starts (true) and ends (false). */
  onSending: (sending: boolean) => void;
  /** Told whether the signed-in quick bar shows, whenever that changes. */
  onSession: (signedIn: boolean) => void;
  /** Words of a voice note read after the window came back; "" when none were heard. */
  recovered: string | null;
  onRecoveredTaken: () => void;
}

type Shown =
  | { view: 'checking' }
  | { view: 'in'; data: CortelData; n: number }
  | { view: 'out'; snapshot: Snapshot | null; open: boolean };

export function PipPage({ client, features, host, shell, snapshot, onSending, onSession, recovered, onRecoveredTaken }: PipPageProps) {
  const [shown, setShown] = useState<Shown>(() =>
    snapshot ? { view: 'out', snapshot, open: true } : { view: 'checking' },
  );

  const signedIn = useCallback(
    async (session: Awaited<ReturnType<typeof client.call<'getSession'>>>) => {
      const data = await quickBarData(client, session);
      setShown((current) => ({ view: 'in', data, n: current.view === 'in' ? current.n + 1 : 0 }));
    },
    [client],
  );

  useEffect(() => {
    if (snapshot) return;
    let present = true;
    client.call('getSession').then(
      (session) => present && void signedIn(session),
      (error: unknown) => {
        if (!(error instanceof ApiError && error.status === 401)) console.error('Quillon could not check the session', error);
        if (present) setShown({ view: 'out', snapshot: null, open: false });
      },
    );
    return () => {
      present = false;
    };
  }, [client, snapshot, signedIn]);

  const showsSignedIn = shown.view === 'in';
  useEffect(() => onSession(showsSignedIn), [onSession, showsSignedIn]);

  const openMain = useCallback(
    (address: string) => void shell.openInMain(address).catch((error: unknown) => console.error('Quillon could not open the main window', error)),
    [shell],
  );

  let content;
  if (shown.view === 'checking') content = <RestingBubble signedIn onOpen={() => openMain(HOME)} />;
  else if (shown.view === 'in') {
    content = (
      <AppController
        key={shown.n}
        features={features}
        client={client}
        data={shown.data}
        reload={(data) => setShown((current) => ({ view: 'in', data, n: current.view === 'in' ? current.n + 1 : 0 }))}
      >
        <PipSignedIn
          shell={shell}
          onSending={onSending}
          recovered={recovered}
          onRecoveredTaken={onRecoveredTaken}
          onSignedOut={(cut) => setShown({ view: 'out', snapshot: cut, open: cut !== null })}
          openMain={openMain}
        />
      </AppController>
    );
  } else {
    content = (
      <PipSignedOut
        client={client}
        shell={shell}
        snapshot={shown.snapshot}
        startOpen={shown.open}
        onSignedIn={(session) => void signedIn(session)}
        openMain={openMain}
      />
    );
  }

  return (
    <ThemeProvider>
      <TooltipProvider>
        <ApiContext.Provider value={client}>
          <AppHostContext.Provider value={host}>{content}</AppHostContext.Provider>
        </ApiContext.Provider>
      </TooltipProvider>
      <Toaster />
    </ThemeProvider>
  );
}

/** The figure at rest on a button that opens the main window. */
export function RestingBubble({ signedIn, onOpen }: { signedIn: boolean; onOpen: () => void }) {
  return (
    <div className="pw pw-resting">
      <button type="button" className="pw-bubble" aria-label="Open Quillon" title={signedIn ? undefined : 'Sign in to Quillon'} onClick={onOpen}>
        <Pip size={64} mood="rest" ring={false} calm />
      </button>
    </div>
  );
}
