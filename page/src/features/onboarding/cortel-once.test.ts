// The first run's cortel is made once: going back and continuing, picking again or reloading uses
// the one made, against the loopback service.
import { describe, expect, test } from 'vitest';
import { useLoopback } from '../../../tests/unit/loopback';
import { MemoryStore } from '../../../tests/unit/memory-store';
import { type CortelAsked, cortelOnce } from './cortel-once';

const loopback = useLoopback();
const NEWCOMER = 'sam@example.com';
const personal: CortelAsked = { kind: 'personal', region: 'us' };
const company: CortelAsked = { kind: 'company', region: 'us', name: 'Harbour' };

async function made() {
  return (await loopback.requests()).filter((request) => request.route === 'createCortel');
}

describe('the cortel a first run makes', () => {
  test.each([
    ['continuing twice (Back, then Continue)', 1, [personal, personal]],
    ['picking what the person does three times', 1, [personal, personal, personal]],
    ['a company after a personal one (a kind changed on the way back)', 2, [personal, company]],
    ['the company again after it was made', 1, [company, company]],
  ] as const)('%s makes %i', async (_, count, asks) => {
    await loopback.steer('sessions', { email: NEWCOMER });
    const client = await loopback.signedInClient(NEWCOMER);
    const store = new MemoryStore();
    let session = await client.call('getSession');
    const first = await cortelOnce(client, session, asks[0], store);
    session = first;
    for (const asked of asks.slice(1)) session = await cortelOnce(client, session, asked, store);
    expect(await made()).toHaveLength(count);
    if (count === 1) expect(session.cortel.id).toBe(first.cortel.id);
  });

  test('a reload, with a fresh session from the service, switches back to the one made instead of making another', async () => {
    await loopback.steer('sessions', { email: NEWCOMER });
    const client = await loopback.signedInClient(NEWCOMER);
    const store = new MemoryStore();
    const first = await cortelOnce(client, await client.call('getSession'), personal, store);
    const elsewhere = first.cortels.find((cortel) => cortel.id !== first.cortel.id);
    if (!elsewhere) throw new Error('the newcomer has a cortel of their own from signing up');
    const reloaded = await client.call('switchCortel', { body: { cortelId: elsewhere.id } });
    const again = await cortelOnce(client, reloaded, personal, store);
    expect(again.cortel.id).toBe(first.cortel.id);
    expect(await made()).toHaveLength(1);
  });
});
