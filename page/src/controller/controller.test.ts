// The app controller's own rules (leaving a cortel, signing out), with the cortel's data as the
// loopback service serves it and a client whose answers each test writes.
import { describe, expect, test, vi } from 'vitest';
import { refused } from '../../tests/unit/fake-client';
import { useController } from '../../tests/unit/controller-rig';
import type { AppHost } from '../bridge/host';
import { SIGN_OUT_WAIT_MS } from './sign-out';

vi.mock('../kit/toast', () => import('../../tests/unit/toast-record'));

const rig = useController();
const { controllerWith, said } = rig;

describe('leaving a cortel', () => {
  test('leaving says so once the cortel left for is shown', async () => {
    const { fake, view, reloads } = controllerWith();
    const left = view().session.cortel.name;
    fake.answer('leaveCortel', () => rig.data.session);
    const { data } = rig;
    const loaded = {
      getSession: data.session,
      getToday: data.today,
      listReview: { items: data.checks, groups: [], conflicts: data.conflicts, removedFiles: data.removedFiles, count: data.checks.length },
      listAreas: { areas: data.areas },
      listProjects: { projects: data.projects },
      listMemories: { memories: data.memories },
      listConnectors: { connectors: data.connectors },
      listConnections: { connections: data.connections },
    };
    for (const [route, answer] of Object.entries(loaded)) fake.answer(route as keyof typeof loaded, () => answer);
    const address = { hash: '' };
    vi.stubGlobal('window', { location: address });
    await view().leaveCortel();
    vi.unstubAllGlobals();
    expect(address.hash).toBe('/home');
    expect(reloads).toHaveLength(1);
    expect(said()).toEqual([`You left ${left}`]);
  });

  test.each([
    { name: 'the service cannot be reached', failure: new TypeError('Failed to fetch'), said: 'You are still in this cortel. Try again.' },
    { name: 'the service refuses', failure: refused(409, 'leaveCortel', 'last_owner', 'Make someone else an owner first.'), said: 'Make someone else an owner first.' },
  ])('when $name, the person stays and is told why', async ({ failure, said: sentence }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { fake, view, reloads } = controllerWith();
    fake.answer('leaveCortel', () => {
      throw failure;
    });
    await view().leaveCortel();
    expect(said()).toEqual([sentence]);
    expect(reloads).toEqual([]);
  });
});

describe('signing out', () => {
  test('on the desktop the window leaves at once; a service that does not answer within 5 s is said', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.useFakeTimers();
    const steps: string[] = [];
    const host: AppHost = {
      signingOut: async () => void steps.push('signingOut'),
      signedOut: () => void steps.push('signedOut'),
      signOutAnswered: async (confirmed) => void steps.push(`answered ${confirmed}`),
    };
    const { fake, view } = controllerWith({}, host);
    fake.answer('signOut', () => new Promise(() => {}));
    const out = view().signOut();
    await vi.advanceTimersByTimeAsync(0);
    expect(steps).toEqual(['signingOut', 'signedOut']);
    await vi.advanceTimersByTimeAsync(SIGN_OUT_WAIT_MS);
    await out;
    expect(steps).toEqual(['signingOut', 'signedOut', 'answered false']);
    expect(said()).toEqual(['Signed out here. Quillon couldn’t reach the server, so you may still be signed in elsewhere.']);
  });

  test('a confirmed sign-out says nothing more', async () => {
    const answered: boolean[] = [];
    const host: AppHost = { signedOut: () => {}, signOutAnswered: async (confirmed) => void answered.push(confirmed) };
    const { fake, view } = controllerWith({}, host);
    fake.answer('signOut', () => ({ ok: true }));
    await view().signOut();
    expect(answered).toEqual([true]);
    expect(said()).toEqual([]);
  });
});
