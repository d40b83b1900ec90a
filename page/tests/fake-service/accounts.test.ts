// Each account of the loopback service has its own cortel and its own "Getting started": a new
// account starts empty, as the hosted service gives one, and what one person does ticks only
// their own list.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { type FakeService, startFakeService } from '../../../tests/fake-service/service';
import { resetWorld } from '../../../tests/fake-service/world';
import { type Request, send, steer } from './talk';

let service: FakeService;

beforeAll(async () => {
  service = await startFakeService({ log: () => {} });
});
afterAll(() => service.close());
beforeEach(() => resetWorld(service.world));

type Route = Parameters<typeof send>[1];

/** A caller signed in with a token: each call answers its JSON, and fails on a refusal. */
function caller(token: string) {
  return async (name: Route, request: Request = {}) => {
    const answer = await send(service.apiUrl, name, { ...request, token });
    if (!answer.ok) throw new Error(`${name} answered ${answer.status}: ${await answer.text()}`);
    return answer.headers.get('content-type')?.includes('event-stream') ? answer.text() : answer.json();
  };
}

/** A new account made with an e-mail code, as the sign-in screen makes one. */
async function signUp(email: string) {
  await send(service.apiUrl, 'sendSignInCode', { body: { email } });
  const code = /\d{6}/.exec(service.world.outbox.at(-1)?.body ?? '')?.[0];
  const answer = await send(service.apiUrl, 'verifySignInCode', { body: { email, code, name: 'Noor Haddad' } });
  return caller(answer.headers.get('x-session-token') ?? '');
}

async function signIn(email: string) {
  const { token } = (await steer(service.apiUrl, 'sessions', { email })) as { token: string };
  return caller(token);
}

/** The ids of the items of a "Getting started" list that are ticked. */
async function ticked(as: ReturnType<typeof caller>): Promise<string[]> {
  const list = (await as('getGettingStarted')) as { items: { id: string; done: boolean }[] };
  return list.items.filter((item) => item.done).map((item) => item.id);
}

describe('a new account', () => {
  test.each([
    ['signs up with an e-mail code', () => signUp('noor@example.com')],
    ['signs up on a local service', async () => {
      const answer = await send(service.apiUrl, 'signUp', { body: { name: 'Noor Haddad', email: 'noor@example.com', via: 'email' } });
      return caller(answer.headers.get('x-session-token') ?? '');
    }],
  ])('that %s starts with an empty cortel of its own', async (_, make) => {
    const noor = await make();
    const session = await noor('getSession');
    expect(session.cortel).toMatchObject({ kind: 'personal', name: 'Noor’s cortel' });
    expect(session.cortels).toHaveLength(1);
    const today = await noor('getToday');
    expect(today.toCheck.count).toBe(0);
    expect(today.stats).toMatchObject({ readsWeek: 0, savesWeek: 0, grewToday: 0, memories: 0, health: 0 });
    expect((await noor('listMemories')).memories).toEqual([]);
    expect((await noor('listProjects')).projects).toEqual([]);
    expect((await noor('listConnections')).connections).toEqual([]);
    expect((await noor('listConnectors')).connectors.map((app: { status: string }) => app.status)).toEqual(['off', 'off', 'off']);
    expect((await noor('listAreas')).areas.map((area: { name: string }) => area.name)).toEqual(['Work', 'Personal']);
    expect(await ticked(noor)).toEqual([]);
  });

  test('keeps what it saves apart from the sample people', async () => {
    const noor = await signUp('noor@example.com');
    await noor('saveNote', { body: { text: 'The harbour office opens in May.' } });
    await noor('ask', { body: { question: 'When does the office open?' } });
    expect((await noor('listMemories')).memories.map((memory: { text: string }) => memory.text)).toEqual(['The harbour office opens in May.']);
    expect((await noor('askHistory')).asks.map((ask: { question: string }) => ask.question)).toEqual(['When does the office open?']);
    const maya = await signIn('maya@example.com');
    expect((await maya('listMemories')).memories).toHaveLength(4);
    expect((await maya('askHistory')).asks).toEqual([]);
  });

  test('lists the AI tool its desktop set-up connected until that key is revoked, once however often it is made again', async () => {
    const noor = await signUp('noor@example.com');
    const laptop = { computer: { id: 'noor-laptop-01', name: 'Noor’s laptop' } };
    const minted = await noor('mintDesktopToolKey', { params: { tool: 'claude_code' }, body: laptop });
    await noor('mintDesktopToolKey', { params: { tool: 'claude_code' }, body: laptop });
    const listed = (await noor('listConnections')).connections;
    expect(listed).toHaveLength(1);
    expect(listed[0]).toMatchObject({ id: minted.connectionId, app: 'cc', name: minted.connectionName, status: 'ok' });
    expect(listed[0].areas.map((entry: { area: { name: string }; access: string }) => `${entry.area.name} ${entry.access}`))
      .toEqual(['Work rw', 'Personal rw']);
    expect((await noor('revokeDesktopToolKey', { params: { tool: 'claude_code' }, query: { computer: 'noor-laptop-01' } })).revoked).toBe(true);
    expect((await noor('listConnections')).connections).toEqual([]);
  });

  test('a cortel added by a person starts empty too', async () => {
    const maya = await signIn('maya@example.com');
    const made = await maya('createCortel', { body: { kind: 'company', name: 'Harbour Co', region: 'eu' } });
    expect(made.cortel.name).toBe('Harbour Co');
    expect((await maya('listMemories', { headers: { 'x-cortel': made.cortel.id } })).memories).toEqual([]);
    expect((await maya('listReview', { headers: { 'x-cortel': made.cortel.id } })).count).toBe(0);
  });
});

test('Maya keeps her sample cortel', async () => {
  const maya = await signIn('maya@example.com');
  const today = await maya('getToday');
  expect(today.toCheck.count).toBe(2);
  expect((await maya('listProjects')).projects.map((project: { name: string }) => project.name)).toEqual(['Spring launch']);
  expect((await maya('listConnections')).connections.map((tool: { name: string }) => tool.name)).toEqual(['Claude Code']);
  expect(await ticked(maya)).toEqual(['ai_tool', 'app']);
});

describe('getting started is kept for each person', () => {
  test('asking, emptying To check, connecting an app and setting up an AI tool tick the list of whoever did it', async () => {
    const noor = await signUp('noor@example.com');
    const maya = await signIn('maya@example.com');
    await noor('ask', { body: { question: 'What is on this week?' } });
    expect(await ticked(noor)).toEqual(['ask']);
    expect(await ticked(maya)).toEqual(['ai_tool', 'app']);

    await noor('connectConnector', { params: { id: 'notion' } });
    expect(await ticked(noor)).toEqual(['ask', 'app']);
    await noor('mintDesktopToolKey', { params: { tool: 'claude_code' }, body: { computer: { id: 'noor-laptop-01', name: 'Noor’s laptop' } } });
    expect(await ticked(noor)).toEqual(['ai_tool', 'ask', 'app']);

    const review = await maya('listReview');
    await maya('keepReview', { params: { id: review.items[0].id } });
    expect(await ticked(maya)).toEqual(['ai_tool', 'app']);
    await maya('keepAllReview', { params: { id: review.groups[0].id }, body: {} });
    expect(await ticked(maya)).toEqual(['ai_tool', 'app', 'to_check']);
    expect(await ticked(noor)).toEqual(['ai_tool', 'ask', 'app']);
  });

  test('closing the list closes it for that person only', async () => {
    const noor = await signUp('noor@example.com');
    const maya = await signIn('maya@example.com');
    expect((await noor('dismissGettingStarted')).dismissed).toBe(true);
    expect((await noor('getGettingStarted')).dismissed).toBe(true);
    expect((await maya('getGettingStarted')).dismissed).toBe(false);
  });
});
