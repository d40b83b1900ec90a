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
  const renamed: CortelAsked = { ...company, name: 'Harbour Freight' };
  test.each([
    // what, cortels made, the asks in turn, the ask whose cortel the person ends on
    ['continuing twice (Back, then Continue)', 1, [personal, personal], 0],
    ['picking what the person does three times', 1, [personal, personal, personal], 0],
    ['a company after a personal one (a kind changed on the way back)', 2, [personal, company], 1],
    ['the company again after it was made', 1, [company, company], 0],
    ['personal, company, then personal again: back on the first', 2, [personal, company, personal], 0],
    ['a company renamed on the way back is made under its new name', 2, [company, renamed], 1],
    ['a company renamed, then given its first name again: back on the first', 2, [company, renamed, company], 0],
  ] as const)('%s makes %i', async (_, count, asks, endsOn) => {
    await loopback.steer('sessions', { email: NEWCOMER });
    const client = await loopback.signedInClient(NEWCOMER);
    const store = new MemoryStore();
    let session = await client.call('getSession');
    const after = [];
    for (const asked of asks) {
      session = await cortelOnce(client, session, asked, store);
      after.push(session);
    }
    expect(await made()).toHaveLength(count);
    expect(session.cortel.id).toBe(after[endsOn]!.cortel.id);
    const last = asks[asks.length - 1]!;
    expect(session.cortel.kind).toBe(last.kind);
    if (last.name) expect(session.cortel.name).toBe(last.name);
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
