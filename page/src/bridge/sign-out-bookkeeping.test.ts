import { createHash } from 'node:crypto';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { fakeClient, refused } from '../../tests/unit/fake-client';
import { MemoryStore } from '../../tests/unit/memory-store';
import { SALT_KEY, accountKey } from './account-key';
import { Refusal, fakeNative } from '../../tests/unit/fake-native';
import { serialQueue } from './serial-queue';
import { makeNative } from './native';
import { NOTICE_RETRY_MS, SignInNotice } from './sign-in-notice';
import { desktopStatus } from '../../tests/unit/desktop-records';
import {
  UNCONFIRMED_MARK, UNSAVED_MARK, pendingNotices, signOutAnswered, signOutHere, signingOut,
} from './sign-out-bookkeeping';

const USER = '0b7c9a52-3f7e-4c1e-9d55-2b8f4a1c6e90';
/** Waits until every step queued so far has run. */
const settle = () => serialQueue(async () => {});

afterEach(() => {
  for (const stop of [...pendingNotices]) stop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** The desktop program as the bookkeeping meets it: what it was told, in order. */
function rig() {
  const native = fakeNative('main');
  const told: string[] = [];
  let refuseSignOut = false;
  native.handle('sources_signed_out', (args) => {
    if (refuseSignOut) throw new Refusal('Quillon could not save its settings: disk full');
    told.push(String(args.how));
    return desktopStatus();
  });
  const zones: unknown[] = [];
  native.handle('sources_signed_in', (args) => {
    told.push(`account ${String(args.account)}`);
    zones.push(args.timeZone);
    return desktopStatus();
  });
  const bridge = makeNative(native.transport, {
    userAgent: () => 'Linux',
    notificationPermission: () => null,
    requestNotificationPermission: async () => 'denied',
  });
  const fake = fakeClient();
  fake.answer('getSession', () => ({ user: { id: USER }, timeZone: 'Asia/Tokyo' }));
  const store = new MemoryStore();
  const accounts: (string | null)[] = [];
  const notice = () => new SignInNotice(fake.client, bridge, store, (account) => accounts.push(account));
  return {
    bridge, fake, store, told, zones, accounts, notice,
    refuseSignOut: (refuse: boolean) => (refuseSignOut = refuse),
    marks: () => [store.getItem(UNSAVED_MARK), store.getItem(UNCONFIRMED_MARK)],
  };
}

test('the account key is the first 16 hex characters of the SHA-256 of the kept salt, a colon and the user id', async () => {
  const store = new MemoryStore();
  const key = await accountKey(store, USER);
  const salt = store.getItem(SALT_KEY) ?? '';
  expect(salt).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  expect(key).toBe(createHash('sha256').update(`${salt}:${USER}`).digest('hex').slice(0, 16));
  expect(await accountKey(store, USER)).toBe(key);
});

describe('signing out', () => {
  test('a press the service confirms: "pressed" at the press and again as the window starts over, then no mark is left', async () => {
    const { bridge, store, told, accounts, notice, marks } = rig();
    const signedIn = notice();
    expect(await signedIn.ready).toBe(true);
    const key = await accountKey(store, USER);
    expect(accounts).toEqual([key]);

    await signingOut(bridge, store);
    expect(marks()).toEqual(['', '1']);
    signedIn.stop();
    await signOutAnswered(bridge, store, true);
    await settle();
    expect(told).toEqual([`account ${key}`, 'pressed', 'pressed']);
    expect(marks()).toEqual(['', '']);
    expect(accounts).toEqual([key, null]);
  });

  test('a press the service never confirms: "pressed" twice, then "unconfirmed"', async () => {
    const { bridge, store, told, notice, marks } = rig();
    const signedIn = notice();
    await signedIn.ready;
    await signingOut(bridge, store);
    signedIn.stop();
    await signOutAnswered(bridge, store, false);
    expect(told.slice(1)).toEqual(['pressed', 'pressed', 'unconfirmed']);
    expect(marks()).toEqual(['', '']);
  });

  test('quitting before the desktop accepted a press: the next sign-in passes "unconfirmed" and "ended" before the account', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { bridge, store, told, notice, marks, refuseSignOut } = rig();
    refuseSignOut(true);
    await signingOut(bridge, store);
    expect(marks()).toEqual(['1', '1']);
    // The next run of the program.
    refuseSignOut(false);
    const signedIn = notice();
    expect(await signedIn.ready).toBe(true);
    expect(told).toEqual(['unconfirmed', 'ended', `account ${await accountKey(store, USER)}`]);
    expect(marks()).toEqual(['', '']);
  });

  test('a window that finds nobody signed in passes "ended" with the press still owed before it', async () => {
    const { bridge, store, told, marks } = rig();
    store.setItem(UNCONFIRMED_MARK, '1');
    await signOutHere(bridge, store, 'ended');
    expect(told).toEqual(['unconfirmed', 'ended']);
    expect(marks()).toEqual(['', '']);
  });

  test('a sign-out stops a notice that is still waiting: the desktop never hears that account', async () => {
    const { bridge, fake, store, told, notice } = rig();
    let answer: (value: unknown) => void = () => {};
    fake.answer('getSession', () => new Promise((resolve) => (answer = resolve)));
    const signedIn = notice();
    await vi.waitFor(() => expect(fake.named('getSession')).toHaveLength(1));
    await signOutHere(bridge, store, 'ended');
    answer({ user: { id: USER } });
    expect(await signedIn.ready).toBe(false);
    await settle();
    expect(told).toEqual(['ended']);
  });
});

describe('the sign-in notice', () => {
  test('the desktop hears the session’s time zone with the account: the tray shows its times in the zone the windows do', async () => {
    const { told, zones, notice, store } = rig();
    expect(await notice().ready).toBe(true);
    expect(told).toEqual([`account ${await accountKey(store, USER)}`]);
    expect(zones).toEqual(['Asia/Tokyo']);
  });

  test('a service that says nobody is signed in (401) ends it with ready false, and it does not try again', async () => {
    vi.useFakeTimers();
    const { fake, told, notice } = rig();
    fake.answer('getSession', () => {
      throw refused(401, 'getSession');
    });
    const signedIn = notice();
    await vi.advanceTimersByTimeAsync(0);
    expect(await signedIn.ready).toBe(false);
    await vi.advanceTimersByTimeAsync(3 * NOTICE_RETRY_MS);
    expect(fake.named('getSession')).toHaveLength(1);
    expect(told).toEqual([]);
  });

  test('any other failure is tried again every 30 seconds until the desktop has the account', async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { fake, told, notice } = rig();
    let failures = 2;
    fake.answer('getSession', () => {
      if (failures-- > 0) throw refused(503, 'getSession');
      return { user: { id: USER } };
    });
    const signedIn = notice();
    await vi.advanceTimersByTimeAsync(NOTICE_RETRY_MS - 1);
    expect(fake.named('getSession')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(NOTICE_RETRY_MS + 1);
    expect(fake.named('getSession')).toHaveLength(3);
    expect(await signedIn.ready).toBe(true);
    expect(told).toHaveLength(1);
    expect(console.error).toHaveBeenCalledWith('Could not tell Quillon on this computer who is signed in', expect.anything());
  });

  test('a desktop that never accepted a sign-out hears "ended" again at the next sign-in', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { bridge, store, told, notice, marks, refuseSignOut } = rig();
    refuseSignOut(true);
    await signOutHere(bridge, store, 'ended');
    expect(marks()).toEqual(['1', null]);
    refuseSignOut(false);
    await notice().ready;
    expect(told.slice(0, 1)).toEqual(['ended']);
    expect(marks()[0]).toBe('');
  });
});
