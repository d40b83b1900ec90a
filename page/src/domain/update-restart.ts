// Restarting into a ready update, shared by the update prompt and the Desktop tab's Updates row.
// The program refuses while a recording runs ("recording") or a meeting that just stopped is
// still being saved ("saving"); the refusal is shown until the desktop status no longer says so.
import { useCallback, useEffect, useState } from 'react';
import { toast } from '../kit/toast';
import { useAppHost, useSourcesStatus } from '../bridge/host';
import type { Status, UpdateWaits } from '../bridge/records';

/** The wait word after a new status: kept only while the status still says so. */
export function waitAfter(why: UpdateWaits | null, status: Pick<Status, 'saving' | 'state'>): UpdateWaits | null {
  if (why === 'saving') return status.saving ? why : null;
  if (why === 'recording') return status.state === 'recording' ? why : null;
  return null;
}

export interface UpdateRestart {
  /** What the last refused restart waits for, or null. */
  why: UpdateWaits | null;
  restart: () => Promise<void>;
  clear: () => void;
}

export function useUpdateRestart(): UpdateRestart {
  const { updates, sources } = useAppHost();
  const status = useSourcesStatus();
  const [why, setWhy] = useState<UpdateWaits | null>(null);

  useEffect(() => {
    if (status) setWhy((current) => waitAfter(current, status));
  }, [status]);

  const restart = useCallback(async () => {
    if (!updates) return;
    let answer: UpdateWaits | null;
    try {
      // When the restart goes ahead the program ends with this page, and no answer comes.
      answer = await updates.restart();
    } catch (error) {
      console.error('Quillon could not restart into the update', error);
      toast.error('Quillon couldn’t restart. Try again.');
      return;
    }
    setWhy(answer);
    if (!sources) return;
    try {
      const now = await sources.status();
      setWhy((current) => waitAfter(current, now));
    } catch (error) {
      console.error('Quillon could not read the desktop status', error);
    }
  }, [updates, sources]);

  const clear = useCallback(() => setWhy(null), []);
  return { why, restart, clear };
}
