// The app root: the providers every view stands in, the launch animation over the page, and the
// session gate with the signed-in window behind it.
import { lazy, Suspense, useEffect, useState, type ReactNode } from 'react';
import type { ApiClient } from '../api/client';
import { ThemeProvider } from '../kit/appearance';
import { LaunchAnimation } from '../kit/launch';
import { Toaster } from '../kit/toast';
import { TooltipProvider } from '../kit/ui/menu';
import { SessionGate } from './gate';
import { Opening } from './opening';
import { ApiContext, AppHostContext, useAppHost, type AppHost } from './host';
import { preloadSignedIn } from './features';
import { openCortel, wantedCortel } from './loader';

// The window's first view needs none of the signed-in window: its code and home's load while
// the session is asked (from the first view's effect on), the cortel's data once the gate lets
// the person in, and the gate goes on showing the opening view until all are there.
let signedInCode: Promise<typeof import('./signed-in-window')> | undefined;
function loadSignedInWindow() {
  signedInCode ??= Promise.all([import('./signed-in-window'), preloadSignedIn()]).then(([code]) => code);
  return signedInCode;
}
const SignedInWindow = lazy(async () => ({ default: (await loadSignedInWindow()).SignedInWindow }));

interface AppRootProps {
  client: ApiClient;
  productName: string;
  surface: string;
  onboardingHref: string;
  host?: AppHost;
}

const noHost: AppHost = {};

export function AppRoot({ client, productName, surface, onboardingHref, host = noHost }: AppRootProps) {
  useEffect(() => void loadSignedInWindow(), []);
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
  const [first] = useState(() => {
    const data = openCortel(props.client, wantedCortel());
    // The window reports a failure once its code is there; until then it is no unhandled one.
    data.catch(() => {});
    return data;
  });
  return (
    <Suspense fallback={<Opening productName={props.productName} />}>
      <SignedInWindow {...props} first={first} />
    </Suspense>
  );
}

/** Starts what the desktop does while someone is signed in, for as long as the gate lets them in. */
function SignedInStarter() {
  const { whileSignedIn } = useAppHost();
  useEffect(() => whileSignedIn?.(), [whileSignedIn]);
  return null;
}
