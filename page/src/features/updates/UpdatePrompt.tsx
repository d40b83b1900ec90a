// The prompt that offers a ready update: "Quillon 1.5.0 is ready", with Later and Restart now.
// An update found by the background check is offered at most once a day; one the person asked
// for is offered every time.
import { useEffect, useState } from 'react';
import { Button } from '../../kit/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '../../kit/ui/dialog';
import { useAppHost } from '../../bridge/host';
import { ReadyUpdate, UpdateState, type UpdateWaits } from '../../bridge/records';
import { useUpdateRestart } from '../../domain/update-restart';

/** When the prompt last opened, in milliseconds since 1970, in the window's storage. */
export const ASKED_KEY = 'qv.update.asked';
/** How long an update nobody asked for waits before it is offered again. */
export const OFFER_EVERY_MS = 86_400_000;

const NO_NOTES = 'It starts when Quillon restarts.';
/** Why "Restart now" did not restart, by the program's wait word. */
export const waitSentences: Record<UpdateWaits, string> = {
  saving: 'Quillon is still saving your meeting. Choose Restart now again in a moment.',
  recording: 'Quillon is recording. Stop the recording, then choose Restart now.',
};

/** The first line of the release notes with its heading and bullet marks taken off, or null. */
export function firstNotesLine(notes: string | null): string | null {
  if (notes === null) return null;
  for (const line of notes.split('\n')) {
    const text = line.replace(/^[\s#*-]+/, '').trim();
    if (text !== '') return text;
  }
  return null;
}

function askedAt(store: Storage): number {
  try {
    const value = Number(store.getItem(ASKED_KEY) ?? '0');
    return Number.isFinite(value) ? value : 0;
  } catch {
    return 0;
  }
}

/** Whether the program's announcement has the shape of a ready update; anything else is dropped. */
function isReady(value: unknown): value is ReadyUpdate {
  return ReadyUpdate.safeParse(value).success;
}

/** The ready update of the program's update state, null for none, undefined for a state of
 * another shape. */
function readyOf(state: unknown): ReadyUpdate | null | undefined {
  const read = UpdateState.safeParse(state);
  return read.success ? read.data.ready : undefined;
}

export function UpdatePrompt() {
  const { updates } = useAppHost();
  const [shown, setShown] = useState<ReadyUpdate | null>(null);
  const { why, restart, clear } = useUpdateRestart();

  useEffect(() => {
    if (!updates) return;
    let present = true;
    const offer = (update: unknown) => {
      if (!present || !isReady(update)) return;
      const now = Date.now();
      if (!update.asked && now - askedAt(localStorage) < OFFER_EVERY_MS) return;
      try {
        localStorage.setItem(ASKED_KEY, String(now));
      } catch (error) {
        console.error('Quillon could not note when it offered the update', error);
      }
      setShown(update);
    };
    const ask = () => {
      updates.state().then(
        (state: unknown) => {
          const ready = readyOf(state);
          if (ready === undefined) console.error('Quillon could not read the answer of update_state', state);
          else if (ready !== null) offer(ready);
        },
        // The next focus asks again.
        (error: unknown) => console.error('Quillon could not ask whether an update is ready', error),
      );
    };
    ask();
    window.addEventListener('focus', ask);
    const stop = updates.onReady(offer);
    return () => {
      present = false;
      window.removeEventListener('focus', ask);
      stop();
    };
  }, [updates]);

  if (!updates) return null;
  const close = () => {
    setShown(null);
    clear();
  };
  return (
    <Dialog open={shown !== null} onOpenChange={(open) => !open && close()}>
      <DialogContent closeButton={false} className="update-prompt" style={{ width: 'min(420px, calc(100vw - 32px))' }}>
        {shown && (
          <>
            <DialogTitle>Quillon {shown.version} is ready</DialogTitle>
            <DialogDescription>{firstNotesLine(shown.notes) ?? NO_NOTES}</DialogDescription>
            <p className="small muted" role="status">
              {why === null ? '' : waitSentences[why]}
            </p>
            <DialogFooter>
              <Button variant="outline" onClick={close}>
                Later
              </Button>
              <Button onClick={() => void restart()}>Restart now</Button>
            </DialogFooter>
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}
