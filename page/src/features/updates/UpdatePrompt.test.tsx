import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { fakeNative } from '../../../tests/unit/fake-native';
import { AppHostContext, mainHost, type AppHost, type SourcesAdapter, type UpdatesAdapter } from '../../bridge/host';
import { makeNative } from '../../bridge/native';
import type { ReadyUpdate, Status, UpdateWaits } from '../../bridge/records';
import { desktopStatus } from '../../../tests/unit/desktop-records';
import { ASKED_KEY, UpdatePrompt, firstNotesLine } from './UpdatePrompt';

// The rendering happens inside act(), as React expects of a test.
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const HOUR = 3_600_000;
const ready = (asked: boolean, notes: string | null = '## Fixes\n- one\n- two'): ReadyUpdate => ({
  version: '1.5.0',
  notes,
  asked,
  installed: true,
});
const status = (saving: boolean): Status => desktopStatus({ saving });

test.each([
  ['## Fixes\n- one\n- two', 'Fixes'],
  ['\n  \n', null],
  [null, null],
  ['* * bold', 'bold'],
  ['\n  - first point  \nsecond', 'first point'],
  ['### \n#\nReal line', 'Real line'],
])('the first line of the notes %j is %j', (notes, line) => {
  expect(firstNotesLine(notes)).toBe(line);
});

/** Lets the answers under way arrive, inside act(). */
const flush = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

/** A host whose updates and status a test drives. */
async function rig(state: { ready: ReadyUpdate | null } = { ready: null }, reply?: () => Promise<unknown>) {
  const readyHandlers = new Set<(update: ReadyUpdate) => void>();
  const statusHandlers = new Set<(status: Status) => void>();
  const restarts: number[] = [];
  let answer: UpdateWaits | null = 'saving';
  let current = status(false);
  const updates: UpdatesAdapter = {
    state: (reply as UpdatesAdapter['state'] | undefined) ?? (async () => ({ version: '1.4.0', enabled: true, ready: state.ready })),
    check: async () => {},
    restart: async () => {
      restarts.push(Date.now());
      return answer;
    },
    onReady: (handler) => {
      readyHandlers.add(handler);
      return () => readyHandlers.delete(handler);
    },
  };
  const sources = {
    status: async () => current,
    onStatus: (handler: (status: Status) => void) => {
      statusHandlers.add(handler);
      return () => statusHandlers.delete(handler);
    },
  } as unknown as SourcesAdapter;
  const host: AppHost = { updates, sources };
  render(
    <AppHostContext.Provider value={host}>
      <UpdatePrompt />
    </AppHostContext.Provider>,
  );
  await flush();
  return {
    state,
    restarts,
    announce: (update: ReadyUpdate) => act(() => readyHandlers.forEach((handler) => handler(update))),
    setStatus: (next: Status) => {
      current = next;
      return act(() => statusHandlers.forEach((handler) => handler(next)));
    },
    answerRestart: (next: UpdateWaits | null) => (answer = next),
  };
}

const prompt = () => screen.queryByRole('dialog');
const focusWindow = async () => {
  window.dispatchEvent(new Event('focus'));
  await flush();
};
const press = async (name: string) => {
  fireEvent.click(screen.getByRole('button', { name }));
  await flush();
};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-03-03T10:00:00Z'));
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('offering', () => {
  test('an announced update opens the prompt with its version and the first line of its notes', async () => {
    const { announce } = await rig();
    await announce(ready(false));
    expect(screen.getByRole('heading').textContent).toBe('Quillon 1.5.0 is ready');
    expect(prompt()?.textContent).toContain('Fixes');
    expect(screen.queryByRole('button', { name: 'Close' })).toBeNull();
    expect(localStorage.getItem(ASKED_KEY)).toBe(String(Date.now()));
  });

  test('notes of blank lines read that it starts at the next restart', async () => {
    const { announce } = await rig();
    await announce(ready(false, '\n \n'));
    expect(prompt()?.textContent).toContain('It starts when Quillon restarts.');
  });

  test('after Later an update nobody asked for waits a day: not an hour later, but at the first focus after 25 hours', async () => {
    const { state, announce } = await rig();
    await announce(ready(false));
    await press('Later');
    expect(prompt()).toBeNull();
    state.ready = ready(false);
    vi.setSystemTime(Date.now() + HOUR);
    await focusWindow();
    expect(prompt()).toBeNull();
    vi.setSystemTime(Date.now() + 24 * HOUR);
    await focusWindow();
    expect(prompt()).not.toBeNull();
  });

  test('an update the person asked for opens again at every focus after Later', async () => {
    const { state } = await rig({ ready: ready(true) });
    await focusWindow();
    for (let i = 0; i < 3; i++) {
      expect(prompt()).not.toBeNull();
      await press('Later');
      expect(prompt()).toBeNull();
      state.ready = ready(true);
      await focusWindow();
    }
  });

  test('an announcement of another shape is dropped', async () => {
    const { announce } = await rig();
    await announce({ version: 2 } as unknown as ReadyUpdate);
    expect(prompt()).toBeNull();
  });
  test.each([
    ['no record', null],
    ['a record of another shape', { version: '1.4.0', ready: { version: 2 } }],
  ])('an update state of %s is logged with the command it answered, and offers nothing', async (_, answer) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    await rig(undefined, async () => answer);
    expect(prompt()).toBeNull();
    expect(logged.mock.calls.map((call) => call[0])).toEqual([expect.stringContaining('update_state')]);
  });
});

test('an update state the program refuses is logged and offers nothing; the next focus asks again', async () => {
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
  let refuse = true;
  await rig(undefined, async () => {
    if (refuse) throw 'Quillon could not read its update state.';
    return { version: '1.4.0', enabled: true, ready: ready(true) };
  });
  expect(prompt()).toBeNull();
  expect(logged.mock.calls).toEqual([['Quillon could not ask whether an update is ready', 'Quillon could not read its update state.']]);
  refuse = false;
  await focusWindow();
  expect(screen.getByRole('heading').textContent).toBe('Quillon 1.5.0 is ready');
});

describe('restarting', () => {
  test.each([
    ['saving', status(true), status(false), 'Quillon is still saving your meeting. Choose Restart now again in a moment.'],
    ['recording', { ...status(false), state: 'recording' as const }, status(false), 'Quillon is recording. Stop the recording, then choose Restart now.'],
  ] as const)('a restart refused as %j says why and stays until the status no longer says so; then Restart now asks again', async (word, before, after, sentence) => {
    const { announce, restarts, setStatus, answerRestart } = await rig();
    await announce(ready(false));
    await setStatus(before);
    answerRestart(word);
    await press('Restart now');
    const line = () => screen.getByRole('status').textContent;
    expect(line()).toBe(sentence);
    expect(prompt()).not.toBeNull();
    await setStatus(after);
    expect(line()).toBe('');
    answerRestart(null);
    await press('Restart now');
    expect(restarts).toHaveLength(2);
  });

  test('over the main window\'s own host, the "saving" line goes when the program\'s status stops saying so', async () => {
    const native = fakeNative('main');
    native.handle('update_state', () => ({ version: '1.4.0', enabled: true, ready: ready(false) }));
    native.handle('update_restart', () => 'saving');
    native.handle('status_get', () => status(true));
    const bridge = makeNative(native.transport, {
      userAgent: () => 'Linux', notificationPermission: () => null, requestNotificationPermission: async () => 'denied',
    });
    render(
      <AppHostContext.Provider value={mainHost(bridge, {})}>
        <UpdatePrompt />
      </AppHostContext.Provider>,
    );
    await flush();
    await press('Restart now');
    const line = () => screen.getByRole('status').textContent;
    expect(line()).toBe('Quillon is still saving your meeting. Choose Restart now again in a moment.');
    native.emit('desktop-status', status(false));
    await flush();
    expect(line()).toBe('');
  });

  test('a refusal the status no longer explains shows nothing', async () => {
    const { announce } = await rig();
    await announce(ready(false));
    await press('Restart now');
    expect(screen.getByRole('status').textContent).toBe('');
  });
});

test('without updates in the host the prompt draws nothing', () => {
  const { container } = render(
    <AppHostContext.Provider value={{}}>
      <UpdatePrompt />
    </AppHostContext.Provider>,
  );
  expect(container.innerHTML).toBe('');
});
