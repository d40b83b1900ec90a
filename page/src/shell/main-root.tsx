// The main window's root: it follows the end of the session and the bridge's events for the
// window, builds the window's host, and starts the signed-in tree over (from the session gate)
// whenever the session ends.
import { useEffect, useMemo, useState } from 'react';
import type { ApiClient } from '../api/client';
import { SESSION_KEY, tokenStored } from '../api/desktop';
import { service } from '../api/service';
import { ThemeProvider } from '../kit/appearance';
import { productName } from '../kit/mark';
import { Toaster } from '../kit/toast';
import { TooltipProvider } from '../kit/ui/menu';
import { AppRoot } from './app-root';
import { AppHostContext, mainHost, subscription } from '../bridge/host';
import type { Native } from '../bridge/native';
import { recovery } from '../domain/recording/recovery';
import { goTo } from '../kit/router';
import { setupService } from '../domain/setup/service';
import { toolSetupService } from '../domain/setup/tool-setup';
import { captureDeviceId } from '../bridge/account-key';
import { onSignedOut } from '../bridge/session-ends';
import { signOutAnswered, signOutHere, signingOut } from '../bridge/sign-out-bookkeeping';
import { folderPart, sessionParts, whileSignedIn } from './signed-in-host';
import { onRemovedSecrets, removedSecretsCount } from '../sources/removed-secrets';
import { BrowserSignIn, FirstRunRoot } from './first-views';

export const ONBOARDING_HREF = '/?onboarding=1';

interface MainRootProps {
  client: ApiClient;
  native: Native;
  store?: Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;
  /** The API server the browser sign-in hands off to; the one this page was built with. */
  apiUrl?: string;
  /** Makes the client of one automatic-capture source. */
  automatic: (sourceId: string) => ApiClient;
}

export function MainRoot({ client, native, store = localStorage, apiUrl = service.api, automatic }: MainRootProps) {
  const [renderKey, setRenderKey] = useState(0);
  const startOver = () => setRenderKey((key) => key + 1);
  const browser = useMemo(() => new BrowserSignIn(client, apiUrl, native.openSignIn), [client, apiUrl, native]);

  useEffect(() => {
    // The session ended by itself: the program holds back automatic capture until someone signs in.
    const tellEnded = () => void signOutHere(native, store, 'ended');
    const stops = [
      onSignedOut(() => {
        tellEnded();
        startOver();
        native.pipSignedOut('ended').catch((error: unknown) => console.error('Could not tell the quick bar the session ended', error));
      }),
      subscription<void>((handler) => native.onMainSessionEnded(() => handler()), () => {
        if (!tokenStored(store)) tellEnded();
        startOver();
      }),
      subscription(native.onNavigate, (hash: unknown) => {
        // Only a route inside this page: the text becomes the address's fragment and nothing else.
        if (typeof hash === 'string') goTo(hash);
      }),
      subscription(native.onSignInLink, (link: unknown) => browser.receive(link)),
    ];
    if (!tokenStored(store)) tellEnded();
    return () => stops.forEach((stop) => stop());
  }, [native, store, browser]);

  const host = useMemo(
    () =>
      mainHost(native, {
        ...recovery({ native, client, store, go: goTo }),
        deviceId: () => captureDeviceId(store),
        removedSecrets: { count: removedSecretsCount, onChange: onRemovedSecrets },
        setup: setupService({ client, store, native }),
        toolSetup: toolSetupService({ client, store, native }),
        signInWithBrowser: (provider) => browser.start(provider),
        whileSignedIn: () => {
          // The quick bar signs in with this window, so its bubble and first press need no check of their own.
          native.pipSignedIn().catch((error: unknown) => console.error('Could not tell the quick bar about the sign-in', error));
          return whileSignedIn(client, native, store, {
            automatic,
            parts: (context) => ({ folders: folderPart(native, context), ...sessionParts(native, context) }),
          });
        },
        signingOut: () => signingOut(native, store),
        signOutAnswered: (confirmed) => signOutAnswered(native, store, confirmed),
        signedOut: () => {
          try {
            store.removeItem(SESSION_KEY);
          } catch {
            // The service no longer accepts it either way; the gate asks again below.
          }
          window.history.replaceState(null, '', '/');
          setRenderKey((key) => key + 1);
          native.pipSignedOut('signed-out').catch((error: unknown) => console.error('Could not tell the quick bar about the sign-out', error));
        },
      }),
    [client, native, store, browser, automatic],
  );

  if (new URLSearchParams(window.location.search).has('onboarding')) {
    return (
      <ThemeProvider onMode={host.setThemeMode}>
        <TooltipProvider>
          <AppHostContext.Provider value={host}>
            <FirstRunRoot client={client} platform={native.platform} open={() => window.location.assign('/#/home')} />
          </AppHostContext.Provider>
        </TooltipProvider>
        <Toaster />
      </ThemeProvider>
    );
  }
  return (
    <AppRoot
      key={renderKey}
      client={client}
      productName={productName}
      surface="desktop"
      onboardingHref={ONBOARDING_HREF}
      host={host}
      sessionStored={tokenStored(store)}
    />
  );
}
