// The text of the window the user was in, as the page may see it: read by the desktop, then
// cleaned on this computer before any view holds it. Sensitive parts of its address go, pages of
// sensitive sites go whole, secrets are taken out of the text, and the text is cut to the limit
// the service takes.
import { cleanUrl, isSensitiveSite } from '../api/web';
import { cut } from '../kit/cut';
import { redactSecrets } from '../sources/redact';
import type { WindowAdapter } from './host';
import type { Native } from './native';
import type { WindowOffer } from './records';

/** The page's limit for window text, in UTF-16 units, as the service's route takes it. */
export const WINDOW_TEXT_MAX = 20_000;

type Read = Extract<WindowOffer, { state: 'read' }>;

/** An offer as views see it: a read carries its secrets count, and a sensitive site nothing. */
export type CleanOffer =
  | Exclude<WindowOffer, Read>
  | (Read & { removed: number })
  | { state: 'denied_site'; app: string };

/** Cleans an offer before a view sees it; anything but a read passes as it is. */
export function cleanOffer(offer: WindowOffer): CleanOffer {
  if (offer.state !== 'read') return offer;
  const address = offer.url === null ? null : cleanUrl(offer.url);
  if (address && isSensitiveSite(address)) return { state: 'denied_site', app: offer.app };
  const { text, count } = redactSecrets(offer.text);
  // Cut on a whole character: half of a pair must never reach the service.
  return { ...offer, url: address ? address.href : null, text: cut(text, WINDOW_TEXT_MAX), removed: count };
}

export function windowAdapter(native: Native): WindowAdapter {
  return {
    offer: async () => cleanOffer(await native.windowOffer()),
    read: async (ask) => cleanOffer(await native.windowRead(ask)),
    decline: async () => {
      await native.windowDecline();
    },
    access: native.windowAccess,
    allowAccess: native.windowAccessRequest,
    remove: async (bundleId) => {
      // The settings event brings the new list to whoever shows it.
      await native.windowAppRemove(bundleId);
    },
  };
}

/** The accessibility words of this computer: Linux reads windows through the desktop's
 * accessibility bus, which the person turns on, rather than a per-program permission. */
export const accessTexts = {
  needed: (app: string) => `To read ${app}, Quillon needs this computer’s accessibility turned on.`,
  button: 'Turn it on',
} as const;
