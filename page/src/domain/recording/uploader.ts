// Carries a meeting's chunks to the service as they come. Parts go out at once and in any order
// (the service files them by number); a part that could not be sent is kept for one more try
// when the meeting ends. The desktop holds every part until it hears the service has it, so
// nothing kept here has to outlive the page. A part the service refuses is never acknowledged:
// the desktop keeps it past the hand-over, and recovery saves it as a meeting of its own or
// keeps it on disk with a notice.
import { ApiError, type ApiClient } from '../../api/client';
import { toast } from '../../kit/toast';

export const LEFT_OUT = 'A part of the recording couldn’t be sent and was left out of the notes.';

export interface Uploader {
  send: (seq: number, body: Blob) => Promise<void>;
  /** Whether the service refused a part because it had stopped the recording. */
  stopped: () => boolean;
  /** Waits for every upload, sends each failed part once more, and fails when any still fails. */
  flush: () => Promise<void>;
}

export function uploader(client: ApiClient, recordingId: string, acknowledge: (seq: number) => Promise<void>): Uploader {
  const failed = new Map<number, Blob>();
  const inFlight = new Set<Promise<void>>();
  let lastError: unknown = null;
  let stopped = false;
  let warned = false;

  const leftOut = () => {
    if (warned) return;
    warned = true;
    toast.error(LEFT_OUT);
  };

  async function upload(seq: number, body: Blob): Promise<void> {
    try {
      await client.call('uploadRecordingChunk', { params: { id: recordingId, seq }, body });
    } catch (error) {
      if (error instanceof ApiError && error.status === 409) {
        stopped = true;
        failed.delete(seq);
        console.error(`Part ${seq} was refused because the server has stopped this recording`);
        leftOut();
      } else if (error instanceof ApiError && (error.status === 400 || error.status === 422)) {
        failed.delete(seq);
        console.error(`Part ${seq} of the recording is refused by the server and left out`);
        leftOut();
      } else {
        failed.set(seq, body);
        lastError = error;
        console.error(`Part ${seq} of the recording could not be sent`, error);
      }
      return;
    }
    failed.delete(seq);
    await acknowledge(seq).catch((error: unknown) =>
      console.error(`Could not tell the desktop part ${seq} is with the server`, error),
    );
  }

  function send(seq: number, body: Blob): Promise<void> {
    const flight = upload(seq, body);
    inFlight.add(flight);
    void flight.finally(() => inFlight.delete(flight));
    return flight;
  }

  return {
    send,
    stopped: () => stopped,
    async flush() {
      await Promise.all([...inFlight]);
      await Promise.all([...failed].map(([seq, body]) => send(seq, body)));
      if (failed.size > 0) throw lastError;
    },
  };
}
