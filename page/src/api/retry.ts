// Tries a service call again while the failure may pass: the network, or the service itself
// (a status of 500 or more). A refusal below 500 will not change by asking again.
import { ApiError } from './client';
import { pause } from './pause';

/** About a minute in all, so a short outage of the service does not lose an upload. */
export const RETRY_WAITS_MS: readonly number[] = [1000, 2000, 4000, 8000, 15000, 15000, 15000];

export async function withRetries<T>(attempt: () => Promise<T>): Promise<T> {
  for (const wait of RETRY_WAITS_MS) {
    try {
      return await attempt();
    } catch (error) {
      if (error instanceof ApiError && error.status < 500) throw error;
    }
    await pause(wait);
  }
  return attempt();
}
