// What the strip for the window in front says, by the offer's state.
import { countPhrase } from '../../kit/format';
import type { CleanOffer } from '../../bridge/window-text';
import { accessTexts } from '../../bridge/window-text';

export type ChipAction = 'again' | 'save' | 'once' | 'always' | 'decline' | 'access' | 'read';

export interface ChipView {
  note: string | null;
  /** The window's label, for a read window's toggle. */
  label: string | null;
  actions: { action: ChipAction; text: string; name?: string }[];
}


export function chipView(offer: CleanOffer): ChipView | null {
  switch (offer.state) {
    case 'none':
      return null;
    case 'read': {
      const title = offer.title.trim();
      const notes = [
        ...(offer.selection ? ['Your selection'] : []),
        ...(offer.truncated ? ['The first part of the window'] : []),
        ...(offer.removed > 0 ? [`${countPhrase(offer.removed, 'secret')} taken out`] : []),
      ];
      return {
        label: title === '' ? offer.app : `${offer.app} - ${title}`,
        note: notes.length > 0 ? notes.join(' · ') : null,
        actions: [
          { action: 'again', text: 'Read again', name: `Read ${offer.app} again` },
          { action: 'save', text: 'Save this window' },
        ],
      };
    }
    case 'ask':
      return {
        label: null,
        note: `Allow Quillon to read ${offer.app}?`,
        actions: [
          { action: 'once', text: `Read ${offer.app} this once` },
          { action: 'always', text: 'Always allow when I press the key' },
          { action: 'decline', text: 'Not this app' },
        ],
      };
    case 'no_access':
      return { label: null, note: accessTexts.needed(offer.app), actions: [{ action: 'access', text: accessTexts.button }] };
    case 'unreadable':
      return { label: null, note: `Couldn’t read this window. ${offer.app} doesn’t share its text.`, actions: [{ action: 'read', text: 'Read this window' }] };
    case 'denied_site':
      return { label: null, note: 'Quillon doesn’t read this page.', actions: [] };
    default:
      return { label: null, note: 'Quillon doesn’t read this app.', actions: [] };
  }
}
