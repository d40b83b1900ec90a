// The cortel provider: loads the signed-in person's cortel (the one the address or the last
// choice names, when it is another) and hands it to the app controller.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import type { ApiClient } from '../api/client';
import { AppController } from '../controller/controller';
import type { ConnectOpener } from '../controller/types';
import { type CortelData, openCortel, wantedCortel } from '../controller/loader';
import { ServiceLoadError } from '../domain/pages';
import { LiveText, liveTextHub } from '../domain/recording/live-hub';
import { mainWindow } from './features';

interface Loaded {
  data: CortelData;
  version: number;
}

interface CortelProviderProps {
  client: ApiClient;
  /** What to show while the data loads; nothing unless given. */
  loading?: ReactNode;
  /** Opens the sign-in window of an outside app; the desktop leaves it to the connection kit. */
  openSignIn?: ConnectOpener;
  /** The data already being loaded (asked while this code loaded): used for the first load. */
  first?: Promise<CortelData>;
  children: ReactNode;
}

export function CortelProvider({ client, loading = null, openSignIn, first, children }: CortelProviderProps) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [failure, setFailure] = useState<{ error: unknown } | null>(null);
  const [attempt, setAttempt] = useState(0);
  const cortelId = useRef('');
  // One live-text hub for as long as the provider lives: a reload of the data keeps the
  // meeting's live text, a change of cortel ends it.
  const [hub] = useState(() => liveTextHub(client, () => cortelId.current));
  const loadedCortel = loaded?.data.session.cortel.id ?? null;

  useEffect(() => {
    if (loadedCortel === null) return;
    cortelId.current = loadedCortel;
    hub.cortelIs(loadedCortel);
  }, [hub, loadedCortel]);
  useEffect(() => () => hub.cancelLive(), [hub]);

  useEffect(() => {
    let mounted = true;
    setFailure(null);
    (attempt === 0 && first ? first : openCortel(client, wantedCortel())).then(
      (data) => mounted && setLoaded((current) => ({ data, version: current === null ? 0 : current.version + 1 })),
      (error: unknown) => {
        // One failed answer among the eight must not leave a blank window: say so and offer
        // to try again.
        console.error('Quillon could not load the cortel', error);
        if (mounted) setFailure({ error });
      },
    );
    return () => {
      mounted = false;
    };
    // The first load is the one handed in, if any; a retry asks again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [client, attempt]);

  const reload = useCallback((data: CortelData) => {
    setLoaded((current) => ({ data, version: (current?.version ?? 0) + 1 }));
  }, []);

  if (!loaded) {
    if (failure) {
      return (
        <div className="boot">
          <ServiceLoadError size="lg" error={failure.error} retry={() => setAttempt((n) => n + 1)} />
        </div>
      );
    }
    return <>{loading}</>;
  }
  return (
    <LiveText.Provider value={hub}>
      <AppController key={loaded.version} features={mainWindow} client={client} data={loaded.data} reload={reload} opener={openSignIn}>
        {children}
      </AppController>
    </LiveText.Provider>
  );
}
