// The quick bar when no one is signed in: a small card that says so and leads to sign-in in the
// main window. The talk key checks the session again first, since the main window may have
// signed in meanwhile without the quick bar hearing of it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { ApiError, type Answered, type ApiClient } from '../../api/client';
import { Logo } from '../../kit/mark';
import { Button } from '../../kit/ui/button';
import { useSourcesStatus } from '../../bridge/host';
import { useFit } from './fit';
import { HOME, RestingBubble, type Snapshot } from './PipPage';
import type { PipShell } from './pip-shell';
import { useCloseRules } from './close-rules';
import type { Asked, KeyListener } from './key-inbox';

export const SIGNED_OUT_CUT = 'You’ve been signed out, so that wasn’t asked or saved.';
export const SIGNED_OUT = 'You’re signed out. Sign in to ask or save.';

export interface PipSignedOutProps {
  client: ApiClient;
  shell: PipShell;
  snapshot: Snapshot | null;
  /** The card opens at once (a session ended while it was open). */
  startOpen: boolean;
  onSignedIn: (session: Answered<'getSession'>) => void;
  openMain: (address: string) => void;
}

export function PipSignedOut({ client, shell, snapshot, startOpen, onSignedIn, openMain }: PipSignedOutProps) {
  const status = useSourcesStatus();
  const [open, setOpen] = useState(false);
  const [ready, setReady] = useState(false);
  const [keyboard, setKeyboard] = useState(false);
  const [cut, setCut] = useState(snapshot?.cut ?? false);
  const wanted = useRef(false);
  const held = useRef(false);
  const root = useRef<HTMLDivElement | null>(null);

  const show = useCallback(
    (withKeyboard: boolean) => {
      wanted.current = true;
      setOpen(true);
      setKeyboard(withKeyboard);
      // The signed-out card is always a popup: there is no one for the bubble to stand for.
      shell.avatar(false).then(
        () => {
          if (!wanted.current) return;
          setReady(true);
          if (withKeyboard) void shell.focus().catch((error: unknown) => console.error('Quillon could not focus the quick bar', error));
        },
        (error: unknown) => console.error('Quillon could not make the quick bar a popup', error),
      );
    },
    [shell],
  );

  const close = useCallback(() => {
    wanted.current = false;
    setOpen(false);
    setReady(false);
    setCut(false);
    void shell.rest().catch((error: unknown) => console.error('Quillon could not rest the quick bar', error));
  }, [shell]);

  useEffect(() => {
    if (startOpen) show(snapshot?.keyboard ?? false);
    // Only the first opening comes from how the page started.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const gone = useRef(false);
  useEffect(() => {
    gone.current = false;
    return () => {
      gone.current = true;
    };
  }, []);

  /** The key or the tray asked for the quick bar: a session found meanwhile signs in here, and
   * the signed-in quick bar then acts on what was asked. An answer that comes once this view has
   * gone leaves what was asked to the view there now. */
  const asked = (what: Asked) => {
    client.call('getSession').then(
      (session) => {
        shell.handOn(listener, what);
        if (!gone.current) onSignedIn(session);
      },
      (error: unknown) => {
        if (gone.current) shell.handOn(listener, what);
        else if (error instanceof ApiError && error.status === 401) show(true);
        else {
          console.error('Quillon could not check the session', error);
          openMain(HOME);
        }
      },
    );
  };

  // The view's one listener for its whole life, so that what it leaves to another view is known
  // as its own; it acts as the latest render says.
  const acts = useRef<KeyListener | null>(null);
  acts.current = {
    key: (down) => {
      if (!down) {
        held.current = false;
        return;
      }
      if (held.current) return;
      held.current = true;
      if (open) close();
      else asked('key');
    },
    open: () => {
      if (!open) asked('open');
    },
  };
  const [listener] = useState<KeyListener>(() => ({
    key: (down) => acts.current?.key(down),
    open: () => acts.current?.open(),
  }));
  useEffect(() => shell.onKey(listener), [shell, listener]);

  const signIn = useCallback(() => {
    close();
    openMain(HOME);
  }, [close, openMain]);

  useCloseRules({
    open,
    onEscape: close,
    onBlur: () => {
      if (!held.current) close();
    },
    onEnter: signIn,
  });

  useFit(root, open && ready, shell);

  if (!open) return <RestingBubble signedIn={false} onOpen={() => openMain(HOME)} />;
  return (
    <div
      ref={root}
      className="pw alone"
      data-view="Signed out"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) close();
      }}
    >
      {ready && (
        <div className="pw-card pw-signed-out">
          {status?.holding && <p className="pw-status small muted">{status.sentence}</p>}
          <Logo size={28} />
          <p>{cut ? SIGNED_OUT_CUT : SIGNED_OUT}</p>
          <div className="pw-actions">
            <Button size="sm" autoFocus={keyboard} onClick={signIn}>
              Sign in <kbd>↵</kbd>
            </Button>
            <span className="small muted">
              Close <kbd>esc</kbd>
            </span>
          </div>
        </div>
      )}
    </div>
  );
}
