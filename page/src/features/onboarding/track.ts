// Product events of the onboarding: counts, kinds and durations only, never an address or a text.
// A lost event must never stop the person, so failures are dropped.
import type { ApiClient, CallArgs } from '../../api/client';

type Event = CallArgs<'trackEvent'>['body'];

export function track(client: ApiClient, name: Event['name'], props: Event['props']): void {
  client.call('trackEvent', { body: { name, props } }).catch(() => {});
}
