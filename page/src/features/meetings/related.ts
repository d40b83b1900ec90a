// Notes of the meeting's project that match what was just said, looked for again while the
// meeting goes on, and only when something new was said (or the last look failed).
import { ApiError, type ApiClient } from '../../api/client';
import type { Answered } from '../../api/client';

export type Related = Answered<'recordingRelated'>;

export type RelatedShown = { answer: Related } | { failed: string } | null;

export const RELATED_MS = 20_000;
export const RELATED_GONE = 'Related notes aren’t available for this meeting.';
export const RELATED_LATER = 'Couldn’t look for related notes. It will try again.';

/** Gives the look to run with the number of lines said so far; it tells `show` what it found. */
export function relatedLooker(client: ApiClient, recordingId: string, show: (shown: RelatedShown) => void) {
  let lookedAt = -1;
  let again = false;
  let running = false;
  return async (lines: number): Promise<void> => {
    if (running || lines === 0 || (!again && lines === lookedAt)) return;
    running = true;
    try {
      const answer = await client.call('recordingRelated', { params: { id: recordingId } });
      lookedAt = lines;
      again = false;
      show({ answer });
    } catch (error) {
      again = true;
      // Too many looks: the next tick looks again, and nothing changes on screen meanwhile.
      if (error instanceof ApiError && error.status === 429) return;
      console.error('Could not look for notes related to what was said', error);
      show({ failed: error instanceof ApiError && error.status === 404 ? RELATED_GONE : RELATED_LATER });
    } finally {
      running = false;
    }
  };
}
