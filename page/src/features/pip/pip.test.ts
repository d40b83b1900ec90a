import { describe, expect, it, vi } from 'vitest';
import type { WindowAdapter } from '../../bridge/host';
import type { CleanOffer } from '../../bridge/window-text';
import { chipView } from './chip';
import { awake, pipMood, type MoodState } from './mood';
import { type OfferState, windowOffers } from './window-offer';

const read = (change: Partial<Extract<CleanOffer, { state: 'read' }>> = {}): CleanOffer => ({
  state: 'read', app: 'Firefox', bundleId: 'firefox', title: ' Plan ', url: null, selection: false, text: 'Lunch.', truncated: false, removed: 0, ...change,
});

/** A window adapter whose answers a test settles one by one. */
function fakeWindow() {
  const pending: { word: string; settle: (offer: CleanOffer) => void }[] = [];
  const answer = (word: string) => new Promise<CleanOffer>((settle) => pending.push({ word, settle }));
  let access: 'granted' | 'denied' = 'denied';
  const adapter: WindowAdapter = {
    offer: () => answer('offer'),
    read: (ask) => answer(ask),
    decline: vi.fn(async () => {}),
    access: async () => access,
    allowAccess: async () => access,
    remove: async () => {},
  };
  return { adapter, pending, grant: () => (access = 'granted') };
}

function offers(open = () => true) {
  const fake = fakeWindow();
  const seen: OfferState[] = [];
  const made = windowOffers(fake.adapter, open, (state) => seen.push(state));
  return { ...fake, made, now: () => seen.at(-1)! };
}

describe('the window in front', () => {
  it('an offer that answers after the card closed is not shown when it opens again', async () => {
    let open = true;
    const { made, pending, now } = offers(() => open);
    const asked = made.ask();
    open = false;
    made.forget();
    pending[0]!.settle(read());
    await asked;
    expect(now()).toEqual({ offer: { state: 'none' }, attached: false, busy: false });
  });

  it('only the latest request counts', async () => {
    const { made, pending, now } = offers();
    const first = made.ask();
    const second = made.ask('again');
    pending[1]!.settle({ state: 'ask', app: 'Firefox' });
    pending[0]!.settle(read());
    await Promise.all([first, second]);
    expect(now().offer).toEqual({ state: 'ask', app: 'Firefox' });
  });

  it('“Read this once” then “Read again” comes back to asking: nothing was kept', async () => {
    const { made, pending, now } = offers();
    const once = made.ask('once');
    pending[0]!.settle(read());
    await once;
    expect([now().offer.state, now().attached]).toEqual(['read', true]);
    const again = made.ask('again');
    pending[1]!.settle({ state: 'ask', app: 'Firefox' });
    await again;
    expect(pending.map((call) => call.word)).toEqual(['once', 'again']);
    expect([now().offer.state, now().attached]).toEqual(['ask', false]);
  });

  it('turning accessibility on while it stays off leaves the offer as it was; once on, it reads again', async () => {
    const { made, pending, now, grant } = offers();
    const first = made.ask();
    pending[0]!.settle({ state: 'no_access', app: 'Firefox' });
    await first;
    await made.allowAccess();
    expect([now().offer, now().busy, pending.length]).toEqual([{ state: 'no_access', app: 'Firefox' }, false, 1]);
    grant();
    const allowed = made.allowAccess();
    await vi.waitFor(() => expect(pending).toHaveLength(2));
    pending[1]!.settle(read());
    await allowed;
    expect([pending[1]!.word, now().offer.state]).toEqual(['again', 'read']);
  });

  it('“Not this app” offers nothing at once and tells the desktop', async () => {
    const { made, adapter, now } = offers();
    await made.decline();
    expect(now().offer).toEqual({ state: 'none' });
    expect(adapter.decline).toHaveBeenCalledOnce();
  });
});

describe('the strip for the window in front', () => {
  it.each([
    [{ state: 'none' }, null],
    [read(), ['Firefox - Plan', null, ['Read again', 'Save this window']]],
    [read({ title: '  ', selection: true, truncated: true, removed: 2 }), ['Firefox', 'Your selection · The first part of the window · 2 secrets taken out', ['Read again', 'Save this window']]],
    [read({ removed: 1 }), ['Firefox - Plan', '1 secret taken out', ['Read again', 'Save this window']]],
    [{ state: 'ask', app: 'Firefox' }, [null, 'Allow Quillon to read Firefox?', ['Read Firefox this once', 'Always allow when I press the key', 'Not this app']]],
    [{ state: 'no_access', app: 'Firefox' }, [null, 'To read Firefox, Quillon needs this computer’s accessibility turned on.', ['Turn it on']]],
    [{ state: 'unreadable', app: 'Firefox' }, [null, 'Couldn’t read this window. Firefox doesn’t share its text.', ['Read this window']]],
    [{ state: 'denied_site', app: 'Firefox' }, [null, 'Quillon doesn’t read this page.', []]],
    [{ state: 'never', app: 'Firefox' }, [null, 'Quillon doesn’t read this app.', []]],
  ] as [CleanOffer, unknown][])('%j', (offer, expected) => {
    const view = chipView(offer);
    expect(view && [view.label, view.note, view.actions.map((action) => action.text)]).toEqual(expected);
  });
});

describe('the figure’s mood', () => {
  const base: MoodState = { open: true, voice: 'off', voiceError: false, asking: false, last: undefined, firstTime: false };
  const saved = { id: 1, k: 'saved' } as MoodState['last'];
  it.each([
    [{ voiceError: true, voice: 'listening' }, 'oops'],
    [{ last: { id: 1, k: 'a', question: 'q', answer: null, streamed: '', failed: 'No.' } }, 'oops'],
    [{ voice: 'starting' }, 'listen'],
    [{ voice: 'reading' }, 'think'],
    [{ asking: true }, 'think'],
    [{ last: saved }, 'save'],
    [{}, 'idle'],
    [{ open: false, last: saved, firstTime: true }, 'save'],
    [{ open: false, firstTime: true }, 'wave'],
    [{ open: false }, 'rest'],
  ] as [Partial<MoodState>, string][])('%j is %s', (change, mood) => {
    expect(pipMood({ ...base, ...change })).toBe(mood);
  });

  it('listens, thinks, saves and oopses awake', () => {
    expect((['oops', 'listen', 'think', 'save', 'idle', 'wave', 'rest'] as const).filter(awake)).toEqual(['oops', 'listen', 'think', 'save']);
  });
});
