// Opening the window's cortel asks the service for the session once, whether or not it switches,
// and not at all when the session gate's answer is handed in.
import { expect, test } from 'vitest';
import { useLoopback } from '../../tests/unit/loopback';
import { openCortel } from './loader';

const loopback = useLoopback();

const current = (cortels: { id: string }[]) => cortels[0]!.id;
const another = (cortels: { id: string }[]) => cortels[1]!.id;

test.each([
  ['the current cortel', current, false, ['getSession']],
  ['another of the person’s cortels', another, false, ['getSession', 'switchCortel']],
  ['the current cortel with the gate’s session', current, true, []],
  ['another cortel with the gate’s session', another, true, ['switchCortel']],
])('opening %s reads the session at most once', async (_, pick, known, expected) => {
  const client = await loopback.signedInClient();
  const session = await client.call('getSession');
  const ordered = [session.cortel, ...session.cortels.filter((cortel) => cortel.id !== session.cortel.id)];
  const before = (await loopback.requests()).length;
  const data = await openCortel(client, pick(ordered), known ? session : undefined);
  const sent = (await loopback.requests()).slice(before).map((request) => request.route);
  expect(sent.filter((route) => route === 'getSession' || route === 'switchCortel')).toEqual(expected);
  expect(data.session.cortel.id).toBe(pick(ordered));
});
