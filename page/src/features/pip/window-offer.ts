// The window in front, as the quick bar offers it: only the latest request counts, and an answer
// that comes after the card closed is dropped.
import type { WindowAdapter } from '../../bridge/host';
import type { WindowAsk } from '../../bridge/records';
import type { CleanOffer } from '../../bridge/window-text';

export interface OfferState {
  offer: CleanOffer;
  attached: boolean;
  busy: boolean;
}

export const noOffer: OfferState = { offer: { state: 'none' }, attached: false, busy: false };

export interface WindowOffers {
  /** Asks for the window: `read` with the word when given, else `offer`. */
  ask: (word?: WindowAsk) => Promise<void>;
  /** "Not this app": nothing is offered, and the desktop is told. */
  decline: () => Promise<void>;
  /** Asks for access, and reads again once it is granted. */
  allowAccess: () => Promise<void>;
  toggleAttached: () => void;
  /** The card closed: any answer still coming is dropped. */
  forget: () => void;
}

export function windowOffers(window: WindowAdapter | undefined, isOpen: () => boolean, onChange: (state: OfferState) => void): WindowOffers {
  let state = noOffer;
  let number = 0;
  const set = (change: Partial<OfferState>) => {
    state = { ...state, ...change };
    onChange(state);
  };

  async function apply(n: number, answer: Promise<CleanOffer>): Promise<void> {
    let offer: CleanOffer;
    try {
      offer = await answer;
    } catch (error) {
      console.error('Quillon could not read the window in front', error);
      offer = { state: 'none' };
    }
    if (n !== number) return;
    if (isOpen()) set({ offer, attached: offer.state === 'read', busy: false });
    else set({ busy: false });
  }

  return {
    async ask(word) {
      if (!window) return;
      const n = ++number;
      set({ busy: true });
      await apply(n, word ? window.read(word) : window.offer());
    },
    async decline() {
      if (!window) return;
      number += 1;
      set({ offer: { state: 'none' }, attached: false, busy: false });
      await window.decline().catch((error: unknown) => console.error('Quillon could not tell the desktop to leave this app alone', error));
    },
    async allowAccess() {
      if (!window) return;
      const n = ++number;
      set({ busy: true });
      let answer;
      try {
        answer = await window.allowAccess();
      } catch (error) {
        console.error('Quillon could not ask for the accessibility switch', error);
        answer = 'denied';
      }
      if (n !== number) return;
      if (answer === 'granted') await apply(n, window.read('again'));
      else set({ busy: false });
    },
    toggleAttached() {
      if (state.offer.state === 'read') set({ attached: !state.attached });
    },
    forget() {
      number += 1;
      set(noOffer);
    },
  };
}
