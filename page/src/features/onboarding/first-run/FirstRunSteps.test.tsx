// The classic first run against the loopback service: going back to "Who it is for" and on again
// makes no second cortel, and the tool choices are named by their tools, not their badges.
import { cleanup, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { useLoopback } from '../../../../tests/unit/loopback';
import { FirstRunSteps } from './FirstRunSteps';
import { startAsks } from './plan';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
// A loaded machine can take seconds to answer; every wait below is for a condition.
vi.setConfig({ testTimeout: 30_000 });
configure({ asyncUtilTimeout: 10_000 });
const loopback = useLoopback();
const NEWCOMER = 'sam@example.com';

afterEach(() => {
  cleanup();
  localStorage.clear();
});

async function show() {
  await loopback.steer('sessions', { email: NEWCOMER });
  const client = await loopback.signedInClient(NEWCOMER);
  const session = await client.call('getSession');
  const options = await client.call('authOptions');
  render(
    <FirstRunSteps
      client={client}
      session={session}
      options={options}
      asks={startAsks('')}
      open={() => {}}
      connect={async () => ({ kind: 'closed' }) as never}
      codeForm={() => null}
      inviteOnly={() => null}
    />,
  );
}

const onStep = (title: string) => screen.findByText(new RegExp(`· ${title}$`));
const justMe = () => fireEvent.click(screen.getByRole('button', { name: /^Just me/ }));

test('Back from “Your tools” and Continue again keeps the cortel made the first time', async () => {
  await show();
  await onStep('Who it is for');
  justMe();
  fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
  await onStep('Your tools');
  fireEvent.click(screen.getByRole('button', { name: 'Back' }));
  await onStep('Who it is for');
  justMe();
  fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
  await onStep('Your tools');
  const made = (await loopback.requests()).filter((request) => request.route === 'createCortel');
  expect(made).toHaveLength(1);
});

test('each tool choice is named by its tool and its line, without the badge’s letters', async () => {
  await show();
  await onStep('Who it is for');
  justMe();
  fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
  await onStep('Your tools');
  await waitFor(() => expect(screen.getByRole('button', { name: 'Claude Web and desktop, any plan' })).toBeTruthy());
  expect(screen.getByRole('button', { name: 'ChatGPT On the web, with a paid plan' })).toBeTruthy();
});
