// The quick bar's page over the real bridge object and transport, with a stand-in desktop
// program and a service whose answers each test writes. Timers are fake, so the hold delay and
// the closing after a saved note are stepped, never waited for.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Answer } from '../../api/records';
import { MemoryStore } from '../../../tests/unit/memory-store';
import { useController } from '../../../tests/unit/controller-rig';
import { desktopSettings, desktopStatus } from '../../../tests/unit/desktop-records';
import { refused } from '../../../tests/unit/fake-client';
import { fakeClient } from '../../../tests/unit/fake-client';
import { fakeNative } from '../../../tests/unit/fake-native';
import { makeNative } from '../../bridge/native';
import type { DesktopSettings, WindowOffer } from '../../bridge/records';
import { LATE_WORDS_TOAST } from '../../domain/ask-box/AskBox';
import { announceSignedOut } from '../../bridge/session-ends';
import { toasts } from '../../../tests/unit/toast-record';
import { quickBar as quickBarFeatures } from '../../../tests/unit/windows';
import { PipRoot } from './PipRoot';

vi.mock('../../kit/toast', () => import('../../../tests/unit/toast-record'));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const rig = useController();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
});
afterEach(() => {
  cleanup();
  localStorage.clear();
});

/** Lets every reply, event and timer due by then run. */
async function step(ms = 0): Promise<void> {
  await act(async () => {
    for (let turn = 0; turn < 30; turn++) await vi.advanceTimersByTimeAsync(turn === 0 ? ms : 0);
  });
}

interface Options {
  settings?: Partial<DesktopSettings>;
  flags?: Partial<(typeof rig.data.session)['flags']>;
  offer?: WindowOffer;
  signedIn?: boolean;
}

/** The quick bar's page as the "pip" window loads it. */
async function quickBar({ settings = {}, flags = {}, offer = { state: 'none' }, signedIn = true }: Options = {}) {
  const native = fakeNative('pip');
  for (const cmd of ['pip_avatar', 'pip_focus', 'pip_rest', 'window_decline', 'plugin:window|unminimize', 'plugin:window|show', 'plugin:window|set_focus']) {
    native.handle(cmd, () => null);
  }
  native.handle('pip_fit', () => ({ left: false, above: true }));
  native.handle('settings_get', () => desktopSettings(settings));
  native.handle('status_get', () => desktopStatus());
  native.handle('recording_state', () => ({ captures: [] }));
  native.handle('capture_start', () => ({ id: 'voice-1', meters: false }));
  for (const cmd of ['capture_stop', 'capture_handed_over', 'recording_clock']) native.handle(cmd, () => null);
  native.handle('window_offer', () => offer);
  native.handle('window_read', () => offer);
  native.handle('sources_signed_out', () => desktopStatus());
  native.handle('plugin:window|get_all_windows', () => ['main', 'pip']);
  const bridge = makeNative(native.transport, {
    userAgent: () => 'Linux',
    notificationPermission: () => null,
    requestNotificationPermission: async () => 'denied',
  });
  const fake = fakeClient();
  const session = { ...rig.data.session, flags: { ...rig.data.session.flags, ...flags } };
  fake.answer('getSession', () => {
    if (!signedIn) throw refused(401, 'getSession', 'unauthorized');
    return session;
  });
  fake.answer('listProjects', () => ({ projects: [] }));
  fake.answer('listConnectors', () => ({ connectors: [] }));
  render(<PipRoot client={fake.client} features={quickBarFeatures} native={bridge} store={new MemoryStore()} />);
  await step();
  const sent = (cmd: string) => native.calls.filter((call) => call.cmd === cmd).length;
  return {
    native,
    fake,
    sent,
    key: async (down: boolean, ms = 0) => {
      native.emit('pip-key', down, 'pip');
      await step(ms);
    },
    tap: async () => {
      native.emit('pip-key', true, 'pip');
      await step();
      native.emit('pip-key', false, 'pip');
      await step();
    },
    card: () => document.querySelector('.pw-card'),
    box: () => document.getElementById('qp-in') as HTMLTextAreaElement | null,
  };
}

/** A note saved from the box, as the service answers it. */
function savedAnswer() {
  return { memory: rig.memory(crypto.randomUUID()), message: 'Saved.' };
}

async function saveFromBox(bar: Awaited<ReturnType<typeof quickBar>>, text: string) {
  fireEvent.change(bar.box()!, { target: { value: text } });
  fireEvent.keyDown(bar.box()!, { key: 'Enter' });
  await step();
}

function answerTo(question: string): Answer {
  return {
    id: crypto.randomUUID(), question, kind: 'answer', found: true, answer: 'April.', citations: [], history: [], documents: [],
    saved: [], nearMisses: [], project: null, limitReached: false, window: null, logged: true, askedAt: rig.data.session.now,
    conversationId: null,
  };
}

describe('the quick bar while signed in', () => {
  test('a tap opens the card, asks for the window and puts the caret in the box; the next tap closes it and rests the panel', async () => {
    const bar = await quickBar();
    await bar.tap();
    expect(bar.card()).not.toBeNull();
    expect(bar.sent('window_offer')).toBe(1);
    expect(bar.sent('pip_focus')).toBe(1);
    expect(document.activeElement).toBe(bar.box());
    await bar.tap();
    expect(bar.card()).toBeNull();
    expect(bar.sent('pip_rest')).toBe(1);
  });

  test('a held key shows the hint with the talk key’s label, and the card stays open after the release', async () => {
    const bar = await quickBar({ settings: { talkKey: 'Ctrl+Shift+K' } });
    await bar.key(true, 600);
    expect(screen.getByText('Let go of Ctrl+Shift+K to finish')).toBeTruthy();
    expect(bar.sent('capture_start')).toBe(1);
    await bar.key(false);
    expect(screen.queryByText('Let go of Ctrl+Shift+K to finish')).toBeNull();
    expect(bar.card()).not.toBeNull();
  });

  test('the hint names the talk key the settings name as it shows, also when they come after the hold began', async () => {
    const bar = await quickBar({ settings: { talkKey: 'Ctrl+Shift+K' } });
    await bar.key(true, 600);
    expect(screen.getByText('Let go of Ctrl+Shift+K to finish')).toBeTruthy();
    bar.native.emit('desktop-settings', desktopSettings({ talkKey: 'Ctrl+Alt+K' }));
    await step();
    expect(screen.getByText('Let go of Ctrl+Alt+K to finish')).toBeTruthy();
    await bar.key(false);
    expect(screen.queryByText(/^Let go of/)).toBeNull();
  });

  test.each([
    ['nothing follows the saved note', false],
    ['another entry follows within the delay', true],
  ])('a note saved from the box closes the card 2000 ms after it shows: %s', async (_, followed) => {
    const bar = await quickBar();
    bar.fake.answer('saveNote', savedAnswer);
    await bar.tap();
    await saveFromBox(bar, 'Remember: the forecast is in pounds');
    await step(1500);
    if (followed) await saveFromBox(bar, 'Remember: the launch moved to April');
    await step(1000);
    expect(bar.card() !== null).toBe(followed);
  });

  test('a saved window leaves the card open', async () => {
    const offer: WindowOffer = { state: 'read', app: 'Firefox', bundleId: 'firefox', title: 'Plan', url: 'https://example.com/plan', selection: false, text: 'Lunch at noon.', truncated: false };
    const bar = await quickBar({ offer });
    bar.fake.answer('saveWindow', () => ({ memories: [], message: 'Saved.' }));
    await bar.tap();
    fireEvent.click(screen.getByRole('button', { name: 'Save this window' }));
    await step(3000);
    expect(bar.fake.named('saveWindow')[0]?.args.body).toMatchObject({ app: 'Firefox', title: 'Plan', text: 'Lunch at noon.', selection: false });
    expect(bar.card()).not.toBeNull();
  });

  test('Escape while an answer is read aloud stops the reading and leaves the card open; a second Escape closes', async () => {
    const bar = await quickBar({ settings: { readAloud: true }, flags: { read_aloud: true } });
    // The spoken answer never arrives: it is still being read when Escape comes.
    bar.fake.answer('readAloudTicket', () => new Promise(() => {}));
    bar.fake.asking = async (question) => answerTo(question);
    await bar.tap();
    fireEvent.change(bar.box()!, { target: { value: 'When is the launch?' } });
    fireEvent.keyDown(bar.box()!, { key: 'Enter' });
    await step();
    expect(bar.fake.named('readAloudTicket')).toHaveLength(1);
    fireEvent.keyDown(window, { key: 'Escape' });
    await step();
    expect(bar.card()).not.toBeNull();
    fireEvent.keyDown(window, { key: 'Escape' });
    await step();
    expect(bar.card()).toBeNull();
    expect(bar.fake.named('readAloudTicket')).toHaveLength(1);
  });

  test.each([
    ['nothing was asked', false, false],
    ['a note is in the chat', true, true],
  ])('losing the focus to another application while %s', async (_, withChat, staysOpen) => {
    const bar = await quickBar();
    bar.fake.answer('saveNote', savedAnswer);
    await bar.tap();
    if (withChat) await saveFromBox(bar, 'Remember: the forecast is in pounds');
    fireEvent.blur(window);
    await step();
    expect(bar.card() !== null).toBe(staysOpen);
  });

  test('a link into the app closes the quick bar and opens its address in the main window', async () => {
    const bar = await quickBar();
    bar.fake.answer('saveNote', savedAnswer);
    await bar.tap();
    const link = document.createElement('a');
    link.href = '#/note/1';
    link.textContent = 'the note';
    bar.card()!.append(link);
    fireEvent.click(link);
    await step();
    expect(bar.card()).toBeNull();
    const navigate = bar.native.calls.find((call) => 'args' in call && call.args.event === 'navigate');
    expect(navigate && 'args' in navigate ? navigate.args : null).toMatchObject({ target: 'main', payload: '#/note/1' });
  });
});

describe('a voice note let go while it is read', () => {
  /** The desktop's recorder for one voice note: its last chunk comes after the stop. */
  function recorder(bar: Awaited<ReturnType<typeof quickBar>>) {
    let channel: unknown = null;
    const handedOver: boolean[] = [];
    bar.native.handle('capture_start', (args) => {
      channel = args.onEvent;
      return { id: 'voice-1', meters: false };
    });
    bar.native.handle('capture_stop', () => {
      setTimeout(() => bar.native.send(channel, 0, {
        event: 'chunk', data: { index: 0, startMs: 0, endMs: 1000, mediaType: 'audio/mp4', base64: 'AAE=', last: true },
      }), 0);
      return null;
    });
    bar.native.handle('capture_handed_over', ({ delivered }) => (handedOver.push(Boolean(delivered)), null));
    let read!: (text: string) => void;
    bar.fake.answer('transcribeVoice', () => new Promise((resolve) => (read = (text) => resolve({ text, durationMs: 1000 }))));
    return { handedOver, read: (text: string) => read(text) };
  }

  const link = async (bar: Awaited<ReturnType<typeof quickBar>>) => {
    bar.native.handle('plugin:event|emit_to', () => null);
    const anchor = document.createElement('a');
    anchor.href = '#/note/1';
    bar.card()!.append(anchor);
    fireEvent.click(anchor);
    await step();
  };

  test.each([
    ['Escape closes the quick bar', async () => fireEvent.keyDown(window, { key: 'Escape' }), false],
    ['a tap of the talk key closes it', async (bar: Awaited<ReturnType<typeof quickBar>>) => bar.tap(), false],
    ['a link closes it', link, false],
    ['another application takes the focus', async () => fireEvent.blur(window), false],
    ['Escape in the ask box cancels there', async () => fireEvent.keyDown(document.querySelector('.ask-box')!, { key: 'Escape' }), true],
  ])('%s: the words still reach the box, and the desktop forgets the note only then', async (_, cancel, stillOpen) => {
    const bar = await quickBar();
    const desktop = recorder(bar);
    await bar.key(true, 600);
    await bar.key(false);
    expect(bar.fake.named('transcribeVoice')).toHaveLength(1);
    await cancel(bar);
    await step();
    expect(bar.card() !== null).toBe(stillOpen);
    desktop.read('Lunch moved to Friday');
    await step();
    if (!stillOpen) {
      expect(desktop.handedOver).toEqual([]);
      await bar.tap();
    }
    expect(bar.box()!.value).toBe('Lunch moved to Friday');
    expect(desktop.handedOver).toEqual([true]);
    expect(toasts.at(-1)?.message).toBe(LATE_WORDS_TOAST);
  });

  test('a cancel before Done still drops the recording unread', async () => {
    const bar = await quickBar();
    const desktop = recorder(bar);
    await bar.key(true, 600);
    fireEvent.keyDown(window, { key: 'Escape' });
    await step();
    expect(bar.fake.named('transcribeVoice')).toHaveLength(0);
    expect(desktop.handedOver).toEqual([true]);
  });
});

describe('signed out', () => {
  test('when the quick bar’s session ends, the desktop hears "ended" first, then the main window hears of it', async () => {
    const bar = await quickBar();
    await act(async () => announceSignedOut());
    await step();
    const told = bar.native.calls
      .filter((call) => call.cmd === 'sources_signed_out' || call.cmd === 'plugin:event|emit_to')
      .map((call) => [call.cmd, 'args' in call ? call.args : null]);
    expect(told).toEqual([
      ['sources_signed_out', { how: 'ended' }],
      ['plugin:event|emit_to', { target: 'main', event: 'session-ended', payload: null }],
    ]);
  });

  test('a session that ended while a question was sent shows that it was not asked, and Enter leads to sign-in', async () => {
    const bar = await quickBar();
    bar.fake.asking = () => new Promise(() => {});
    await bar.tap();
    fireEvent.change(bar.box()!, { target: { value: 'When is the launch?' } });
    fireEvent.keyDown(bar.box()!, { key: 'Enter' });
    await step();
    await act(async () => announceSignedOut());
    await step();
    expect(screen.getByText('You’ve been signed out, so that wasn’t asked or saved.')).toBeTruthy();
    expect(bar.native.calls.filter((call) => call.cmd === 'pip_avatar').at(-1)).toMatchObject({ args: { enabled: false } });
    fireEvent.keyDown(window, { key: 'Enter' });
    await step();
    expect(screen.queryByText('You’ve been signed out, so that wasn’t asked or saved.')).toBeNull();
    const navigate = bar.native.calls.find((call) => 'args' in call && call.args.event === 'navigate');
    expect(navigate && 'args' in navigate ? navigate.args : null).toMatchObject({ target: 'main', payload: '#/home' });
  });

  test.each([
    ['a 401 opens the signed-out card', 401, 'card'],
    ['another failure sends the user to the main window', 503, 'main'],
    ['a session found meanwhile signs the quick bar in and opens its card', 200, 'signed-in'],
  ])('a talk-key press while signed out checks the session: %s', async (_, status, outcome) => {
    const bar = await quickBar({ signedIn: false });
    expect(screen.getByRole('button', { name: 'Open Quillon' }).title).toBe('Sign in to Quillon');
    bar.fake.answer('getSession', () => {
      if (status !== 200) throw refused(status, 'getSession');
      return rig.data.session;
    });
    await bar.tap();
    expect(screen.queryByText('You’re signed out. Sign in to ask or save.') !== null).toBe(outcome === 'card');
    expect(bar.native.calls.some((call) => 'args' in call && call.args.event === 'navigate')).toBe(outcome === 'main');
    expect(document.querySelector('[data-view="Quick bar"]') !== null).toBe(outcome === 'signed-in');
    expect(bar.box() !== null).toBe(outcome === 'signed-in');
    expect(bar.sent('window_offer')).toBe(outcome === 'signed-in' ? 1 : 0);
  });

  test('a sign-out in the main window while the card is open rests the panel and shows the resting bubble', async () => {
    const bar = await quickBar();
    await bar.tap();
    bar.fake.answer('getSession', () => {
      throw refused(401, 'getSession', 'unauthorized');
    });
    bar.native.emit('pip-signed-out', 'signed-out', 'pip');
    await step();
    expect(bar.sent('pip_rest')).toBe(1);
    expect(screen.getByRole('button', { name: 'Open Quillon' })).toBeTruthy();
  });
});

describe('signing in with the main window', () => {
  /** The service has a session from now on. */
  function sessionFound(bar: Awaited<ReturnType<typeof quickBar>>) {
    bar.fake.answer('getSession', () => rig.data.session);
  }
  const avatar = (bar: Awaited<ReturnType<typeof quickBar>>) =>
    bar.native.calls.filter((call) => call.cmd === 'pip_avatar').map((call) => ('args' in call ? call.args.enabled : null));

  test('the page tells the program it hears the talk key as soon as it starts', async () => {
    const bar = await quickBar({ signedIn: false });
    expect(bar.native.calls.filter((call) => call.cmd === 'plugin:event|listen').map((call) => ('args' in call ? call.args : null))).toEqual([
      { event: 'pip-key' },
    ]);
  });

  test.each([
    ['signed out from the start', false],
    ['after a sign-out in the main window', true],
  ])('%s, the main window signing in turns the bubble on without a press, and one press opens the card once', async (_, signedOutLater) => {
    const bar = await quickBar({ signedIn: !signedOutLater });
    if (signedOutLater) {
      bar.fake.answer('getSession', () => {
        throw refused(401, 'getSession', 'unauthorized');
      });
      bar.native.emit('pip-signed-out', 'signed-out', 'pip');
      await step();
      expect(screen.getByRole('button', { name: 'Open Quillon' }).title).toBe('Sign in to Quillon');
    }
    sessionFound(bar);
    bar.native.emit('pip-signed-in', null, 'pip');
    await step();
    expect(document.querySelector('[data-view="Quick bar"]')).not.toBeNull();
    expect(avatar(bar).at(-1)).toBe(true);
    await bar.tap();
    expect(bar.card()).not.toBeNull();
    expect(bar.sent('window_offer')).toBe(1);
    expect(bar.sent('pip_rest')).toBe(0);
  });

  test('the main window signing in leaves a quick bar that is signed in as it is', async () => {
    const bar = await quickBar();
    await bar.tap();
    const checks = bar.fake.named('getSession').length;
    bar.native.emit('pip-signed-in', null, 'pip');
    await step();
    expect(bar.card()).not.toBeNull();
    expect(bar.fake.named('getSession').length).toBe(checks);
  });

  test('a press that comes while the quick bar still checks the session opens the card once the session is found', async () => {
    let found: (session: typeof rig.data.session) => void = () => {};
    const bar = await quickBar({ signedIn: false });
    bar.fake.answer('getSession', () => new Promise((resolve) => (found = resolve)));
    bar.native.emit('pip-signed-in', null, 'pip');
    await step();
    await bar.tap();
    expect(bar.card()).toBeNull();
    found(rig.data.session);
    await step();
    expect(bar.card()).not.toBeNull();
    expect(bar.sent('window_offer')).toBe(1);
  });

  test('a press held down while the session is found records once the quick bar has signed in', async () => {
    const bar = await quickBar({ signedIn: false });
    sessionFound(bar);
    await bar.key(true);
    expect(bar.card()).not.toBeNull();
    await step(600);
    expect(bar.sent('capture_start')).toBe(1);
    await bar.key(false);
    expect(bar.card()).not.toBeNull();
  });
});
