import { describe, expect, test } from 'vitest';
import { ApiError } from '../../api/client';
import type { Session } from '../../api/records';
import { fakeClient, refused } from '../../../tests/unit/fake-client';
import { BrowserSignIn, FINISH_FAILED, base64Url, challengeOf, randomBase64Url } from './browser-sign-in';

const API = 'https://api.example.test';
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function rig(open: (url: string) => Promise<unknown> = async () => null) {
  const fake = fakeClient();
  const opened: URL[] = [];
  let announce: () => void = () => {};
  const browser = new BrowserSignIn(fake.client, API, async (url) => {
    opened.push(new URL(url));
    announce();
    return open(url);
  });
  const session = { user: { id: 'u1' } } as unknown as Session;
  fake.answer('desktopToken', () => session);
  /** Starts a sign-in and gives its promise and the state it sent. */
  const start = async (provider?: string) => {
    // The challenge is computed before the page opens, which may take a while on a busy machine.
    const openedNow = new Promise<void>((resolve) => (announce = resolve));
    const signedIn = browser.start(provider);
    signedIn.catch(() => {});
    await openedNow;
    const sent = opened.at(-1);
    if (!sent) throw new Error('nothing was opened');
    return { signedIn, state: sent.searchParams.get('state') ?? '', sent };
  };
  return { fake, browser, opened, session, start };
}

test('the proof key follows RFC 7636: its example verifier gives its example challenge', async () => {
  expect(await challengeOf('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk')).toBe('E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM');
  expect(base64Url(new Uint8Array([0xfb, 0xff, 0xfe]))).toBe('-__-');
  expect(randomBase64Url(16)).toMatch(/^[A-Za-z0-9_-]{22}$/);
  expect(randomBase64Url(32)).toMatch(/^[A-Za-z0-9_-]{43}$/);
});

describe('starting', () => {
  test('the hand-off address carries the link, the state and the S256 challenge, and the provider last', async () => {
    const { opened, start } = rig();
    await start();
    await start('google');
    const [plain, google] = opened;
    expect(plain?.origin + (plain?.pathname ?? '')).toBe(`${API}/v1/auth/desktop-handoff`);
    expect(plain?.search).toMatch(/^\?redirect_uri=quillon%3A%2F%2Fauth%2Fcallback&state=[\w-]{22}&code_challenge=[\w-]{43}&code_challenge_method=S256$/);
    expect([...(google?.searchParams.keys() ?? [])]).toEqual(['redirect_uri', 'state', 'code_challenge', 'code_challenge_method', 'via']);
    expect(google?.searchParams.get('via')).toBe('google');
  });

  test('a hand-off the desktop refuses fails the sign-in at once with the desktop’s words', async () => {
    const { browser } = rig(() => Promise.reject("That isn't a sign-in address"));
    await expect(browser.start()).rejects.toBe("That isn't a sign-in address");
  });
});

describe('the link back', () => {
  test('only the link of the sign-in under way trades its code, with the verifier behind the challenge', async () => {
    const { fake, browser, session, start } = rig();
    const { signedIn, state, sent } = await start();
    const ignored = [
      42,
      'not a link',
      `quillon://auth/callback?code=c&state=${state}x`,
      `quillon://auth/callback?code=c`,
      `quillon://auth/callback/?code=c&state=${state}`,
      `quillon://auth:80/callback?code=c&state=${state}`,
      `quillon://other/callback?code=c&state=${state}`,
      `https://auth/callback?code=c&state=${state}`,
    ];
    for (const link of ignored) browser.receive(link);
    await settle();
    expect(fake.named('desktopToken')).toEqual([]);

    browser.receive(`quillon://auth/callback?code=the%20code&state=${state}`);
    await expect(signedIn).resolves.toBe(session);
    const [trade] = fake.named('desktopToken');
    const body = trade?.args.body as { code: string; codeVerifier: string };
    expect(body.code).toBe('the code');
    expect(body.codeVerifier).toMatch(/^[\w-]{43}$/);
    expect(await challengeOf(body.codeVerifier)).toBe(sent.searchParams.get('code_challenge'));

    // The sign-in is over: the same link again is ignored.
    browser.receive(`quillon://auth/callback?code=again&state=${state}`);
    await settle();
    expect(fake.named('desktopToken')).toHaveLength(1);
  });

  test('a second start replaces the first: only the second state is taken, and the first never settles', async () => {
    const { fake, browser, start } = rig();
    const first = await start();
    const second = await start();
    let firstSettled = false;
    first.signedIn.then(
      () => (firstSettled = true),
      () => (firstSettled = true),
    );
    browser.receive(`quillon://auth/callback?code=c&state=${first.state}`);
    await settle();
    expect(fake.named('desktopToken')).toEqual([]);
    browser.receive(`quillon://auth/callback?code=c&state=${second.state}`);
    await second.signedIn;
    expect(firstSettled).toBe(false);
  });

  test.each([
    ['the service’s refusal', refused(400, 'desktopToken', 'invalid_grant', 'That sign-in link has expired. Sign in again.'), 'That sign-in link has expired. Sign in again.'],
    ['a refusal without words', new ApiError(400, 'desktopToken', { error: 'invalid_grant' }), FINISH_FAILED],
    ['a network failure', new TypeError('Failed to fetch'), FINISH_FAILED],
  ])('a failed trade reports %s', async (_case, failure, message) => {
    const { fake, browser, start } = rig();
    fake.answer('desktopToken', () => {
      throw failure;
    });
    const { signedIn, state } = await start();
    browser.receive(`quillon://auth/callback?state=${state}`);
    await expect(signedIn).rejects.toThrow(message);
    // A link without a code still asks, with the empty code.
    expect((fake.named('desktopToken')[0]?.args.body as { code: string }).code).toBe('');
  });
});
