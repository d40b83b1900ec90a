// The main window's root: it follows the end of the session and the bridge's events for the
// window, builds the window's host, and starts the signed-in tree over (from the session gate)
// whenever the session ends.
import { useEffect, useMemo, useState } from 'react';
import type { ApiClient } from '../api/client';
import { SESSION_KEY } from '../api/desktop';
import { productName } from '../kit/mark';
import { FirstRunRoot } from '../features/onboarding/FirstRunRoot';
import { AppRoot } from './app-root';
import { AppHostContext, mainHost, serialQueue, subscription } from './host';
import type { Native } from './native';
import { goTo } from './router';
import { onSignedOut } from './session-ends';

export const ONBOARDING_HREF = '/?onboarding=1';

interface MainRootProps {
  client: ApiClient;
  native: Native;
  store?: Pick<Storage, 'getItem' | 'removeItem'>;
  /** Makes the client of one automatic-capture source. */
  automatic: (sourceId: string) => ApiClient;
}

function storedToken(store: Pick<Storage, 'getItem'>): string | null {
  try {
    return store.getItem(SESSION_KEY);
  } catch {
    return null;
  }
}

/** Tells the native side that the session ended by itself, so it holds back automatic capture. */
function tellEnded(native: Native): void {
  void serialQueue(() => native.sourcesSignedOut('ended')).catch((error: unknown) =>
    console.error('Quillon is paused on this computer, but could not save that no one is signed in', error),
  );
}

export function MainRoot({ client, native, store = localStorage }: MainRootProps) {
  const [renderKey, setRenderKey] = useState(0);
  const startOver = () => setRenderKey((key) => key + 1);

  useEffect(() => {
    const stops = [
      onSignedOut(() => {
        tellEnded(native);
        startOver();
        native.pipSignedOut('ended').catch((error: unknown) => console.error('Could not tell the quick bar the session ended', error));
      }),
      subscription<void>((handler) => native.onMainSessionEnded(() => handler()), () => {
        if (storedToken(store) === null) tellEnded(native);
        startOver();
      }),
      subscription(native.onNavigate, (hash: unknown) => {
        // Only a route inside this page: the text becomes the address's fragment and nothing else.
        if (typeof hash === 'string') goTo(hash);
      }),
    ];
    if (storedToken(store) === null) tellEnded(native);
    return () => stops.forEach((stop) => stop());
  }, [native, store]);

  const host = useMemo(
    () =>
      mainHost(native, {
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
    [native, store],
  );

  if (new URLSearchParams(window.location.search).has('onboarding')) {
    return (
      <AppHostContext.Provider value={host}>
        <FirstRunRoot client={client} platform={native.platform} open={() => window.location.assign('/#/home')} />
      </AppHostContext.Provider>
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
    />
  );
}
