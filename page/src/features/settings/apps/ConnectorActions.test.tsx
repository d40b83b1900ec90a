// A connected app's menu: deleting what it brought in asks first, and a refusal stays in the dialog.
import { cleanup, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { useLoopback } from '../../../../tests/unit/loopback';
import type { SettingsTabProps } from '../tab-props';
import { ConnectorActions } from './ConnectorActions';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
// A loaded machine can take seconds to answer; every wait below is for a condition.
vi.setConfig({ testTimeout: 30_000 });
configure({ asyncUtilTimeout: 10_000 });
const loopback = useLoopback();

afterEach(cleanup);

async function showMenu() {
  const client = await loopback.signedInClient();
  const session = await client.call('getSession');
  const { connectors } = await client.call('listConnectors');
  const connector = connectors[0]!;
  const props = { client, session, cortel: {} } as unknown as Pick<SettingsTabProps, 'client' | 'cortel' | 'session'>;
  render(<ConnectorActions {...props} connector={connector} connect={() => {}} menuOnly />);
  const trigger = screen.getByRole('button', { name: /^More for / });
  fireEvent.pointerDown(trigger, { button: 0, pointerType: 'mouse' });
  const name = trigger.getAttribute('aria-label')!.replace('More for ', '');
  fireEvent.click(await screen.findByRole('menuitem', { name: `Delete what ${name} brought in` }));
  return name;
}

const deletions = async () => (await loopback.requests()).filter((request) => request.route === 'deleteConnectorData');

test.each([
  ['Cancel', 0],
  ['Delete', 1],
] as const)('the menu asks before it deletes what an app brought in; %s sends %i', async (answer, sent) => {
  const name = await showMenu();
  const dialog = await screen.findByRole('dialog', { name: `Delete what ${name} brought in?` });
  expect(await deletions()).toHaveLength(0);
  fireEvent.click(screen.getByRole('button', { name: answer }));
  await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  expect(dialog.isConnected).toBe(false);
  expect(await deletions()).toHaveLength(sent);
});

test('a refused deletion says so in the dialog, which stays open', async () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  await loopback.steer('script', { route: 'deleteConnectorData', status: 503 });
  await showMenu();
  fireEvent.click(await screen.findByRole('button', { name: 'Delete' }));
  expect((await screen.findByRole('alert')).textContent).toBe('Answered 503 on purpose.');
  expect(screen.getByRole('dialog')).toBeTruthy();
});
