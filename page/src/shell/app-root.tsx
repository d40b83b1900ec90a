// The app root: the providers every view stands in, the launch animation over the page, and the
// session gate with the signed-in window behind it.
import { useEffect, useState, type ReactNode } from 'react';
import type { ApiClient } from '../api/client';
import { ThemeProvider } from '../kit/appearance';
import { LaunchAnimation } from '../kit/launch';
import { Toaster } from '../kit/toast';
import { TooltipProvider } from '../kit/ui/menu';
import { ClassicShell } from './classic-shell';
import { useCortel } from './controller/controller';
import { CortelProvider } from './cortel';
import { SessionGate } from './gate';
import { ApiContext, AppHostContext, useAppHost, type AppHost } from './host';
import { slots } from './views';

const { ChatFirstShell } = slots;

interface AppRootProps {
  client: ApiClient;
  productName: string;
  surface: string;
  onboardingHref: string;
  host?: AppHost;
}

const noHost: AppHost = {};

export function AppRoot({ client, productName, surface, onboardingHref, host = noHost }: AppRootProps) {
  return (
    <ThemeProvider onMode={host.setThemeMode}>
      <TooltipProvider>
        <ApiContext.Provider value={client}>
          <AppHostContext.Provider value={host}>
            <LaunchOverlay name={productName}>
              <SessionGate client={client} productName={productName} onboardingHref={onboardingHref}>
                <SignedInStarter />
                <CortelProvider client={client}>
                  <ShellChoice productName={productName} surface={surface} onboardingHref={onboardingHref} />
                </CortelProvider>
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

/** Starts what the desktop does while someone is signed in, for as long as the gate lets them in. */
function SignedInStarter() {
  const { whileSignedIn } = useAppHost();
  useEffect(() => whileSignedIn?.(), [whileSignedIn]);
  return null;
}

function ShellChoice(props: { productName: string; surface: string; onboardingHref: string }) {
  const { session } = useCortel();
  if (session.flags.chat_shell) return <ChatFirstShell key={session.cortel.id} />;
  return <ClassicShell {...props} />;
}
