// The getting-started list over the loopback service, in an app controller as home has it.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { useController } from '../../../tests/unit/controller-rig';
import type { ApiClient } from '../../api/client';
import { AppController, useSlice } from '../../controller/controller';
import { mainWindow } from '../../../tests/unit/windows';
import { GettingStarted } from './GettingStarted';

vi.mock('../../kit/toast', () => import('../../../tests/unit/toast-record'));

const rig = useController();
afterEach(() => {
  cleanup();
  window.location.hash = '';
});

/** The chat as this window has it: open or not, and a question asked there. */
function Chat() {
  const {
    ask: { chatOpen, ask },
  } = useSlice('onboarding');
  return (
    <>
      <output aria-label="chat">{String(chatOpen)}</output>
      <button type="button" onClick={() => void ask('What moved this week?')}>
        Ask in the chat
      </button>
    </>
  );
}

const tick = (done: string[], dismissed?: boolean) => rig.loopback.steer('onboarding', { act: 'checklist', done, ...(dismissed === undefined ? {} : { dismissed }) });

async function show(compact = false, done = ['ai_tool', 'app'], dismissed?: boolean): Promise<ApiClient> {
  await tick(done, dismissed);
  const client = await rig.loopback.signedInClient();
  render(
    <AppController features={mainWindow} client={client} data={rig.data} reload={() => {}}>
      <GettingStarted href="/?onboarding=1" compact={compact} />
      <Chat />
      <textarea id="box-in" aria-label="Ask or save" />
    </AppController>,
  );
  return client;
}

const card = () => screen.findByRole('region', { name: 'Getting started' });
const asked = async (route: string) => (await rig.loopback.requests()).filter((request) => request.route === route).length;

describe('the full list', () => {
  test('counts what is done and offers each open item’s action', async () => {
    await show();
    const list = await card();
    expect(within(list).getByText('2 of 5 done')).toBeTruthy();
    const actions = within(list).getAllByRole('button', { name: /: / }).map((button) => button.getAttribute('aria-label'));
    expect(actions).toEqual(['Add links: Bring in your links', 'Open Ask: Ask it something', 'Check: Check To check']);
    expect(within(list).getByText('Every answer shows where it came from and when.')).toBeTruthy();
    expect(within(list).queryByText('Gmail, Drive, Notion or Slack, so it comes in by itself.')).toBeNull();

    fireEvent.click(within(list).getByRole('button', { name: 'Check: Check To check' }));
    expect(window.location.hash).toBe('#/check');
    const assign = vi.spyOn(window.location, 'assign').mockImplementation(() => {});
    fireEvent.click(within(list).getByRole('button', { name: 'Add links: Bring in your links' }));
    expect(assign).toHaveBeenCalledWith('/?onboarding=1&step=links');
    fireEvent.click(within(list).getByRole('button', { name: 'Open Ask: Ask it something' }));
    await waitFor(() => expect(document.activeElement?.id).toBe('box-in'));
    expect(screen.getByRole('status', { name: 'chat' }).textContent).toBe('true');
  });

  test('an answer in the chat has the list read again', async () => {
    await show();
    expect(within(await card()).getByText('2 of 5 done')).toBeTruthy();
    const before = await asked('getGettingStarted');
    fireEvent.click(screen.getByRole('button', { name: 'Ask in the chat' }));
    await waitFor(() => expect(within(screen.getByRole('region', { name: 'Getting started' })).getByText('3 of 5 done')).toBeTruthy());
    expect(await asked('getGettingStarted')).toBe(before + 1);
    expect(screen.queryByRole('button', { name: 'Open Ask: Ask it something' })).toBeNull();
  });

  test('hiding asks the service once and takes the list away', async () => {
    await show();
    const hide = within(await card()).getByRole('button', { name: 'Hide Getting started' });
    fireEvent.click(hide);
    fireEvent.click(hide);
    await waitFor(() => expect(screen.queryByRole('region', { name: 'Getting started' })).toBeNull());
    expect(await asked('dismissGettingStarted')).toBe(1);
  });
});

describe('the compact form', () => {
  test('names the first open item; a click opens the full list', async () => {
    await show(true);
    const compact = await card();
    expect(within(compact).getByText('2 of 5 done')).toBeTruthy();
    expect(within(compact).getByText('Bring in your links')).toBeTruthy();
    expect(within(compact).getAllByRole('button', { name: /: / })).toHaveLength(1);
    fireEvent.click(within(compact).getByRole('button', { name: /Getting started/ }));
    const full = await card();
    expect(within(full).getAllByRole('button', { name: /: / })).toHaveLength(3);
  });

  test('once hidden it stays as a bar, without the next item, and does not open', async () => {
    await show(true, ['ai_tool', 'app'], true);
    const compact = await card();
    expect(within(compact).getByRole('button', { name: /Getting started/ })).toHaveProperty('disabled', true);
    expect(within(compact).queryByText('Bring in your links')).toBeNull();
  });

  test('three done: the bar alone', async () => {
    await show(true, ['links', 'ai_tool', 'app']);
    const compact = await card();
    expect(within(compact).getByText('3 of 5 done')).toBeTruthy();
    expect(within(compact).queryByRole('button', { name: /: / })).toBeNull();
  });
});

test.each([false, true])('all five done, nothing shows (compact %s)', async (compact) => {
  await show(compact, ['links', 'ai_tool', 'app', 'to_check']);
  expect(within(await card()).getByText('4 of 5 done')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Ask in the chat' }));
  await waitFor(() => expect(screen.queryByRole('region', { name: 'Getting started' })).toBeNull());
});
