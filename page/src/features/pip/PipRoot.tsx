// The quick bar's page (the window "pip"). Its ask box and capture are still to come; until
// then it shows Pip resting. When the service refuses this window's token, the desktop is told
// that the session ended, and then the main window, which starts over from sign-in.
import { useEffect } from 'react';
import { Pip } from '../../kit/figures/pip';
import type { Native } from '../../shell/native';
import { onSignedOut } from '../../shell/session-ends';
import { signOutHere } from '../../shell/sign-out-bookkeeping';

export interface PipRootProps {
  native: Native;
  store?: Pick<Storage, 'getItem' | 'setItem'>;
}

export function PipRoot({ native, store = localStorage }: PipRootProps) {
  useEffect(
    () =>
      onSignedOut(() => {
        void signOutHere(native, store, 'ended').then(() =>
          native.mainSessionEnded().catch((error: unknown) => console.error('Could not tell the main window the session ended', error)),
        );
      }),
    [native, store],
  );
  return <Pip size={64} mood="rest" ring={false} calm />;
}
