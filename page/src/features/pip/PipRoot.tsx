// The quick bar's page (the window "pip"): builds the host and the window operations once, hears
// the talk key for the page's whole life, picks up a voice note that was recording when the
// window last went away, starts the page afresh whenever the session ends, in this window or in
// the main one, and checks the session again when the main window signs in.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { ApiClient } from '../../api/client';
import type { WindowFeatures } from '../../controller/controller';
import { toast } from '../../kit/toast';
import { pipHost, subscription } from '../../bridge/host';
import type { Native } from '../../bridge/native';
import { pickUpHeldVoiceNotes, RESTART_UNREAD } from '../../domain/recording/voice-note';
import { onSignedOut } from '../../bridge/session-ends';
import { signOutHere } from '../../bridge/sign-out-bookkeeping';
import { PipPage, type Snapshot } from './PipPage';
import { type PanelMark, pipShell } from './pip-shell';

export interface PipRootProps {
  client: ApiClient;
  /** The slices the quick bar's controller composes, as the shell's table declares them. */
  features: WindowFeatures;
  native: Native;
  store?: Pick<Storage, 'getItem' | 'setItem'>;
}

interface Start {
  /** Counts fresh starts: each one is a new page, with all view state gone. */
  n: number;
  snapshot: Snapshot | null;
}

export function PipRoot({ client, features, native, store = localStorage }: PipRootProps) {
  const panel = useRef<PanelMark>({ open: false }).current;
  const host = useMemo(() => pipHost(native), [native]);
  const shell = useMemo(() => pipShell(native, panel), [native, panel]);
  const [start, setStart] = useState<Start>({ n: 0, snapshot: null });
  const [recovered, setRecovered] = useState<string | null>(null);
  const sends = useRef(0);
  /** The page shows the signed-in quick bar. */
  const signedIn = useRef(false);
  const pickUp = useRef<AbortController | null>(null);

  /** How the session ended as the user saw it: only an open card had anything cut off. */
  const snapshot = useCallback(
    (): Snapshot | null => (panel.open ? { cut: sends.current > 0, keyboard: document.hasFocus() } : null),
    [panel],
  );
  const startAfresh = useCallback((next: Snapshot | null) => {
    pickUp.current?.abort();
    sends.current = 0;
    setStart((current) => ({ n: current.n + 1, snapshot: next }));
  }, []);

  useEffect(() => {
    if (!host.capture) return;
    const stop = new AbortController();
    pickUp.current = stop;
    pickUpHeldVoiceNotes(host.capture, client, (text) => {
      if (stop.signal.aborted) return false;
      setRecovered((earlier) => (earlier === null ? text : `${earlier}\n${text}`));
      return true;
    }, stop.signal).catch((error: unknown) => {
      console.error('Could not read the voice note that was running when Pip’s window reloaded', error);
      toast(RESTART_UNREAD);
    });
    return () => stop.abort();
  }, [host, client]);

  useEffect(
    () =>
      onSignedOut(() => {
        startAfresh(snapshot());
        void signOutHere(native, store, 'ended').then(() =>
          native.mainSessionEnded().catch((error: unknown) => console.error('Could not tell the main window the session ended', error)),
        );
      }),
    [native, store, snapshot, startAfresh],
  );

  // The talk key and the tray's Ask are heard from the page's start on, before any view shows.
  useEffect(() => shell.listen(), [shell]);

  // The main window signed in: a quick bar not signed in yet checks the session now, so that its
  // bubble shows and the next press opens the card, rather than finding the session then.
  useEffect(
    () =>
      subscription<void>(native.onPipSignedIn, () => {
        if (signedIn.current) return;
        if (panel.open) void shell.rest().catch((error: unknown) => console.error('Quillon could not rest the quick bar', error));
        setStart((current) => ({ n: current.n + 1, snapshot: null }));
      }),
    [native, shell, panel],
  );

  useEffect(
    () =>
      subscription(native.onPipSignedOut, (how) => {
        if (how === 'ended') {
          startAfresh(snapshot());
          return;
        }
        // The user signed out in the main window: nothing was cut off here.
        if (panel.open) void shell.rest().catch((error: unknown) => console.error('Quillon could not rest the quick bar', error));
        startAfresh(null);
      }),
    [native, shell, panel, snapshot, startAfresh],
  );

  const onSession = useCallback((found: boolean) => {
    signedIn.current = found;
  }, []);

  const onSending = useCallback((sending: boolean) => {
    sends.current = Math.max(0, sends.current + (sending ? 1 : -1));
  }, []);

  return (
    <PipPage
      key={start.n}
      client={client}
      features={features}
      host={host}
      shell={shell}
      snapshot={start.snapshot}
      onSending={onSending}
      onSession={onSession}
      recovered={recovered}
      onRecoveredTaken={() => setRecovered(null)}
    />
  );
}
