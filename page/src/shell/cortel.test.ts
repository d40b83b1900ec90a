// Opening the window's cortel asks the service for the session once, whether or not it switches.
import { expect, test } from 'vitest';
import { useLoopback } from '../../tests/unit/loopback';
import { openCortel } from './loader';

const loopback = useLoopback();

test.each([
  ['the current cortel', (cortels: { id: string }[]) => cortels[0]!.id, ['getSession']],
  ['another of the person’s cortels', (cortels: { id: string }[]) => cortels[1]!.id, ['getSession', 'switchCortel']],
])('opening %s reads the session once', async (_, pick, expected) => {
  const client = await loopback.signedInClient();
  const session = await client.call('getSession');
  const ordered = [session.cortel, ...session.cortels.filter((cortel) => cortel.id !== session.cortel.id)];
  const before = (await loopback.requests()).length;
  const data = await openCortel(client, pick(ordered));
  const sent = (await loopback.requests()).slice(before).map((request) => request.route);
  expect(sent.filter((route) => route === 'getSession' || route === 'switchCortel')).toEqual(expected);
  expect(data.session.cortel.id).toBe(pick(ordered));
});
