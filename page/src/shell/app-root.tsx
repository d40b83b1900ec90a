// The app root: the providers every view stands in, the launch animation over the page, and the
// session gate with the signed-in window behind it.
import { useEffect, useState, type ReactNode } from 'react';
import type { ApiClient } from '../api/client';
import { ThemeProvider } from '../kit/appearance';
import { LaunchAnimation } from '../kit/launch';
import { Toaster } from '../kit/toast';
import { TooltipProvider } from '../kit/ui/menu';
import { SessionGate, useGateSession } from './gate';
import { Opening } from './opening';
import { ApiContext, AppHostContext, useAppHost, type AppHost } from '../bridge/host';
import { openCortel, wantedCortel } from '../controller/loader';

// The window's first view needs none of the signed-in window: with a session stored, its code,
// the table of features and home's load while the session is asked (from the first view's effect
// on), the cortel's data once the gate lets the person in, and the gate goes on showing the
// opening view until all are there. Without one, the window shows the sign-in, and the signed-in
// window's code loads once someone has signed in.
type SignedInCode = typeof import('./signed-in-window');
let signedInCode: Promise<SignedInCode> | undefined;
let signedInLoaded: SignedInCode | undefined;
function loadSignedInWindow() {
  signedInCode ??= Promise.all([import('./signed-in-window'), import('./features').then((table) => table.preloadSignedIn())]).then(
    ([code]) => (signedInLoaded = code),
  );
  return signedInCode;
}

/** The signed-in window's code, once it is there. Held as state rather than through React's lazy:
 * a view shown when a suspended one resolves waits until 300 ms after the last fallback came or
 * went (React spaces such reveals out), which would hold home back after its code and data came. */
function useSignedInCode(): SignedInCode | undefined {
  const [code, setCode] = useState<{ loaded?: SignedInCode; error?: unknown }>(() => ({ loaded: signedInLoaded }));
  useEffect(() => {
    if (code.loaded) return;
    let mounted = true;
    loadSignedInWindow().then(
      (loaded) => mounted && setCode({ loaded }),
      (error: unknown) => mounted && setCode({ error }),
    );
    return () => {
      mounted = false;
    };
  }, [code.loaded]);
  // A failed load fails the render, as a lazy view's would.
  if (code.error !== undefined) throw code.error;
  return code.loaded;
}

interface AppRootProps {
  client: ApiClient;
  productName: string;
  surface: string;
  onboardingHref: string;
  host?: AppHost;
  /** Whether a session is stored, so that the gate will most likely let the person in. */
  sessionStored?: boolean;
}

const noHost: AppHost = {};

export function AppRoot({ client, productName, surface, onboardingHref, host = noHost, sessionStored = true }: AppRootProps) {
  useEffect(() => {
    if (sessionStored) void loadSignedInWindow();
  }, [sessionStored]);
  return (
    <ThemeProvider onMode={host.setThemeMode}>
      <TooltipProvider>
        <ApiContext.Provider value={client}>
          <AppHostContext.Provider value={host}>
            <LaunchOverlay name={productName}>
              <SessionGate client={client} productName={productName} onboardingHref={onboardingHref}>
                <SignedInStarter />
                <SignedIn client={client} productName={productName} surface={surface} onboardingHref={onboardingHref} />
              </SessionGate>
            </LaunchOverlay>
          </AppHostContext.Provider>
        </ApiContext.Provider>
      </TooltipProvider>
      <Toaster />
    </ThemeProvider>
  );
}

/** The launch animation laid over the page from the first render until it is done. */
function LaunchOverlay({ name, children }: { name: string; children: ReactNode }) {
  const [launching, setLaunching] = useState(true);
  return (
    <>
      {children}
      {launching && <LaunchAnimation name={name} onDone={() => setLaunching(false)} />}
    </>
  );
}

/** The signed-in window, its cortel's data asked for as soon as the gate lets the person in:
 * while the window's code still loads rather than after. */
function SignedIn(props: { client: ApiClient; productName: string; surface: string; onboardingHref: string }) {
  const session = useGateSession();
  const [first] = useState(() => {
    const data = openCortel(props.client, wantedCortel(), session);
    // The window reports a failure once its code is there; until then it is no unhandled one.
    data.catch(() => {});
    return data;
  });
  const code = useSignedInCode();
  if (!code) return <Opening productName={props.productName} />;
  return <code.SignedInWindow {...props} first={first} />;
}

/** Starts what the desktop does while someone is signed in, for as long as the gate lets them in. */
function SignedInStarter() {
  const { whileSignedIn } = useAppHost();
  useEffect(() => whileSignedIn?.(), [whileSignedIn]);
  return null;
}
