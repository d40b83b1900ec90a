// Following one onboarding record while it is open: the service's event stream says that
// something changed, and the record is read again a moment later. A stream that keeps failing
// gives way to polling, so a proxy that cuts long answers does not freeze the page.
import type { ApiClient } from '../../api/client';
import type { AgentOnboarding, AgentOnboardingEvent } from '../../api/records';

/** Events come in bursts (a project, then its items); one read after the burst is enough. */
export const REFETCH_AFTER_EVENT_MS = 250;
/** A failed stream waits this long times the failures in a row before the next one. */
export const STREAM_RETRY_MS = 1_000;
/** After this many failed streams in a row the record is polled instead. */
export const FAILURES_BEFORE_POLLING = 3;
export const POLL_MS = 3_000;

export interface FollowedOnboarding {
  record: AgentOnboarding;
  /** Every event seen, in order of id. */
  events: AgentOnboardingEvent[];
  /** When something was last heard: new events came, or the first read. */
  heardAt: number;
}

export type FollowClient = Pick<ApiClient, 'call' | 'follow'>;

function finished(record: AgentOnboarding | null): boolean {
  return record?.status === 'done' || record?.status === 'failed';
}

/**
 * Follows the record `id` until it is done or failed, telling `onChange` after each read that
 * succeeded. Failed reads keep the last record. The returned function stops the stream, the
 * waits and any read still scheduled.
 */
export function followOnboarding(client: FollowClient, id: string, onChange: (followed: FollowedOnboarding) => void): () => void {
  const stop = new AbortController();
  const { signal } = stop;
  let record: AgentOnboarding | null = null;
  let events: AgentOnboardingEvent[] = [];
  let highest = 0;
  let heardAt = 0;
  let scheduled: ReturnType<typeof setTimeout> | undefined;
  // Reads run one after another, so each asks only for what the one before did not bring.
  let reading: Promise<void> = Promise.resolve();

  const readOnce = async () => {
    if (signal.aborted) return;
    try {
      const answer = await client.call('getAgentOnboarding', { params: { id }, query: { after: highest } });
      if (signal.aborted) return;
      const fresh = answer.events.filter((event) => event.id > highest).sort((a, b) => a.id - b.id);
      if (fresh.length > 0 || record === null) heardAt = Date.now();
      events = [...events, ...fresh];
      highest = Math.max(highest, ...fresh.map((event) => event.id));
      record = answer.session;
      onChange({ record, events, heardAt });
    } catch {
      // A failed read changes nothing: the next round reads again.
    }
  };
  const read = () => (reading = reading.then(readOnce));

  const wait = (ms: number) =>
    new Promise<void>((resolve) => {
      if (signal.aborted) return resolve();
      const timer = setTimeout(done, ms);
      function done() {
        clearTimeout(timer);
        signal.removeEventListener('abort', done);
        resolve();
      }
      signal.addEventListener('abort', done);
    });

  const readSoon = () => {
    clearTimeout(scheduled);
    scheduled = setTimeout(() => void read(), REFETCH_AFTER_EVENT_MS);
  };

  const run = async () => {
    await read();
    let failures = 0;
    while (!signal.aborted && !finished(record)) {
      if (failures >= FAILURES_BEFORE_POLLING) {
        await wait(POLL_MS);
      } else {
        const began = Date.now();
        try {
          await client.follow(id, highest, readSoon, signal);
          failures = 0;
          // A stream that ends at once would otherwise start again at once, forever: rounds are
          // at least a second apart.
          await wait(Math.max(0, STREAM_RETRY_MS - (Date.now() - began)));
        } catch {
          if (signal.aborted) return;
          failures += 1;
          if (failures < FAILURES_BEFORE_POLLING) await wait(STREAM_RETRY_MS * failures);
        }
      }
      if (signal.aborted) return;
      await read();
    }
  };
  void run();

  return () => {
    stop.abort();
    clearTimeout(scheduled);
  };
}
