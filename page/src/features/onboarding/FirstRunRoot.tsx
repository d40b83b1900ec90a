// The first run of a new account (the address "/?onboarding=1"). On the desktop a person not yet
// onboarded is taken through the set-up of their coding tools first; the first run's own steps
// are still to come.
import { type ComponentType, useEffect, useState } from 'react';
import type { ApiClient } from '../../api/client';
import type { Session } from '../../api/records';
import { useAppHost } from '../../shell/host';
import type { Platform } from '../../shell/native';
import { ViewToCome } from '../../shell/placeholder';

export interface FirstRunRootProps {
  client: ApiClient;
  platform: Platform;
  /** Leaves the first run for the signed-in window. */
  open: () => void;
  /** The desktop set-up, shown first to a person not yet onboarded when the host can set up. */
  wizard: ComponentType<{ client: ApiClient; session: Session; onOpen: () => void; onNotNow: () => void }>;
}

export function FirstRunRoot({ client, open, wizard: Wizard }: FirstRunRootProps) {
  const host = useAppHost();
  const [session, setSession] = useState<Session | null>(null);
  const [notNow, setNotNow] = useState(false);

  useEffect(() => {
    if (!host.setup) return;
    let live = true;
    client.call('getSession').then(
      (answer) => live && setSession(answer),
      (error: unknown) => console.error('Quillon could not read the session for the first run', error),
    );
    return () => {
      live = false;
    };
  }, [client, host.setup]);

  if (host.setup && session && !session.onboarded && !notNow) {
    return <Wizard client={client} session={session} onOpen={open} onNotNow={() => setNotNow(true)} />;
  }
  return <ViewToCome title="Get started" />;
}
