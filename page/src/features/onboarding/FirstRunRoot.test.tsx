// The first run's hand-over, over the loopback service: with the session's agent onboarding flag
// the first run opens the agent onboarding, without it the classic steps, and a person not yet
// set up on a computer that can set up sees the desktop set-up first.
import { cleanup, configure, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { useLoopback } from '../../../tests/unit/loopback';
import { type AppHost, AppHostContext } from '../../bridge/host';
import { FirstRunRoot } from './FirstRunRoot';

// The page's updates come from a real service on its own time; the tests wait for what they show.
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
configure({ asyncUtilTimeout: 10_000 });
vi.setConfig({ testTimeout: 30_000 });

const loopback = useLoopback();

afterEach(() => {
  cleanup();
  window.history.replaceState(null, '', '/');
});

async function show(email: string, host: AppHost = {}) {
  window.history.replaceState(null, '', '/?onboarding=1');
  const client = await loopback.signedInClient(email);
  render(
    <AppHostContext.Provider value={host}>
      <FirstRunRoot
        client={client}
        platform="linux"
        open={() => {}}
        wizard={({ onNotNow }) => (
          <button type="button" onClick={onNotNow}>
            The desktop set-up
          </button>
        )}
        connect={async () => 'closed'}
        codeForm={() => null}
        inviteOnly={() => null}
      />
    </AppHostContext.Provider>,
  );
}

test.each([
  [true, 'Set up with your AI tool'],
  [false, 'Welcome, Maya. Who is this cortel for?'],
])('with the agent onboarding flag %s the first run opens “%s”', async (flag, title) => {
  await loopback.steer('settings', { flags: { agent_onboarding: flag } }, 'PATCH');
  await show('maya@example.com');
  expect(await screen.findByRole('heading', { level: 1, name: title })).toBeTruthy();
});

test('a person not yet set up sees the desktop set-up first, and the agent onboarding after “not now”', async () => {
  await loopback.steer('sessions', { email: 'sam@example.com' });
  await show('sam@example.com', { setup: {} as AppHost['setup'] });
  fireEvent.click(await screen.findByRole('button', { name: 'The desktop set-up' }));
  expect(await screen.findByRole('heading', { level: 1, name: 'Hi sam. What do you do?' })).toBeTruthy();
});
