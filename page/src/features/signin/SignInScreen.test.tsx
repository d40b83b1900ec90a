import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Session } from '../../api/records';
import { fakeClient, type FakeClient } from '../../../tests/unit/fake-client';
import { AppHostContext, type AppHost } from '../../bridge/host';
import { RECORD_SIGNED_OUT, SignInScreen, addressAsks, withoutOnceKeys } from './SignInScreen';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const flush = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

let fake: FakeClient;
let signedIn: number;

const flags = (openSignups: boolean) => ({ open_signups: openSignups });

function options(extra: Record<string, unknown> = {}) {
  fake.answer('authOptions', () => ({ provider: 'better-auth', users: [], googleUrl: null, microsoftUrl: null, flags: flags(false), ...extra }));
}

async function show(host: AppHost = {}) {
  render(
    <AppHostContext.Provider value={host}>
      <SignInScreen client={fake.client} productName="Quillon" onboardingHref="/?onboarding=1" onSignedIn={() => (signedIn += 1)} />
    </AppHostContext.Provider>,
  );
  await flush();
}

beforeEach(() => {
  fake = fakeClient();
  signedIn = 0;
  options();
  window.history.replaceState(null, '', '/');
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

test.each([
  ['?error=expired&invite=nobody', { error: 'That sign-in took too long. Try again.', invite: null, microsoftEmail: null }],
  ['?error=constructor', { error: null, invite: null, microsoftEmail: null }],
  ['?invite=%20ana@example.com%20', { error: null, invite: 'ana@example.com', microsoftEmail: null }],
  ['?microsoft=verify&email=%20Jane@X.com', { error: null, invite: null, microsoftEmail: 'Jane@X.com' }],
  ['?microsoft=verify&email=%20', { error: null, invite: null, microsoftEmail: null }],
  ['?microsoft=yes&email=jane@x.com', { error: null, invite: null, microsoftEmail: null }],
])('the address %s asks %j', (search, asks) => {
  expect(addressAsks(search)).toEqual(asks);
});

test('the keys read once leave the address; the path, other keys and the hash stay', () => {
  expect(withoutOnceKeys('hallmere://app/x?cortel=a&error=expired&microsoft=verify&email=j%40x.com&b=2#/map')).toBe(
    'hallmere://app/x?cortel=a&b=2#/map',
  );
});

describe('the screen', () => {
  test('an error word shows its message on the plain screen, and leaves the address once shown', async () => {
    window.history.replaceState({ kept: 1 }, '', '/?error=expired&invite=nobody#/home');
    const entries = window.history.length;
    await show();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Sign in to Quillon');
    expect(screen.getByRole('alert').textContent).toBe('That sign-in took too long. Try again.');
    expect(window.location.search).toBe('?invite=nobody');
    expect(window.location.hash).toBe('#/home');
    expect(window.history.state).toEqual({ kept: 1 });
    expect(window.history.length).toBe(entries);
  });

  test('an invitation asks a name for the invited address and links back to sign-in', async () => {
    window.history.replaceState(null, '', '/?invite=ana@example.com');
    await show();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('You’re invited');
    expect(screen.getByText(/Create your account with/).textContent).toBe('Create your account with ana@example.com.');
    expect((screen.getByRole('textbox', { name: 'Email' }) as HTMLInputElement).value).toBe('ana@example.com');
    expect(screen.getByRole('textbox', { name: 'Your name' })).toBeTruthy();
    expect(screen.getByRole('link', { name: 'Sign in' }).getAttribute('href')).toBe('/');
  });

  test.each([
    [true, 'New here? Create your account'],
    [false, 'New here? Quillon is invite-only for now. Get early access'],
  ])('with open sign-ups %s the foot reads %j', async (open, foot) => {
    options({ flags: flags(open) });
    await show();
    expect(screen.getByText(/^New here\?/).textContent).toBe(foot);
  });

  test('on the web site the service’s Google and Microsoft pages are offered; in the desktop window the browser is', async () => {
    options({ googleUrl: 'https://accounts.example.com/g', microsoftUrl: 'https://login.example.com/m' });
    await show();
    expect(screen.getByRole('link', { name: 'Continue with Microsoft' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Use your browser' })).toBeNull();
    cleanup();
    await show({ signInWithBrowser: () => new Promise(() => {}) });
    expect(screen.queryByRole('link', { name: /Continue with/ })).toBeNull();
    expect(screen.getByRole('button', { name: 'Continue with Google' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Use your browser' })).toBeTruthy();
  });
});

describe('signing in through the browser', () => {
  function browser() {
    const attempts: { provider?: string; resolve: (session: Session) => void; reject: (error: unknown) => void }[] = [];
    const signInWithBrowser = (provider?: string) =>
      new Promise<Session>((resolve, reject) => attempts.push({ ...(provider ? { provider } : {}), resolve, reject }));
    return { attempts, signInWithBrowser };
  }

  test('only the latest attempt counts, and its session tells the gate', async () => {
    const { attempts, signInWithBrowser } = browser();
    await show({ signInWithBrowser });
    fireEvent.click(screen.getByRole('button', { name: 'Use your browser' }));
    fireEvent.click(screen.getByRole('button', { name: 'Use your browser' }));
    expect(screen.getByRole('status').textContent).toBe('Finish signing in in your browser, then come back here. Nothing opened? Try again.');
    attempts[0]?.reject(new Error('old'));
    await flush();
    expect(screen.queryByRole('alert')).toBeNull();
    attempts[1]?.resolve({ onboarded: true } as Session);
    await flush();
    expect(signedIn).toBe(1);
  });

  test('a failure shows its words and drops the waiting line; the text of a refusal that is no error is shown as it is', async () => {
    const { attempts, signInWithBrowser } = browser();
    await show({ signInWithBrowser });
    fireEvent.click(screen.getByRole('button', { name: 'Use your browser' }));
    attempts[0]?.reject("That isn't a sign-in address");
    await flush();
    expect(screen.getByRole('alert').textContent).toBe("That isn't a sign-in address");
    expect(screen.queryByRole('status')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Use your browser' }));
    expect(screen.queryByRole('alert')).toBeNull();
    attempts[1]?.reject(new Error('Quillon couldn’t finish signing in. Try again.'));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('Quillon couldn’t finish signing in. Try again.');
    expect(attempts.map((attempt) => attempt.provider)).toEqual([undefined, undefined]);
  });
});

test('“Record meeting” from the tray while nobody is signed in says that recording needs signing in', async () => {
  const handlers: ((command: string) => void)[] = [];
  await show({ onCommand: (handler) => (handlers.push(handler), () => handlers.splice(handlers.indexOf(handler), 1)) });
  expect(screen.queryByRole('alert')).toBeNull();
  await act(async () => handlers.forEach((handler) => handler('watch-folder')));
  expect(screen.queryByRole('alert')).toBeNull();
  await act(async () => handlers.forEach((handler) => handler('record')));
  expect(screen.getByRole('alert').textContent).toBe(RECORD_SIGNED_OUT);
});
