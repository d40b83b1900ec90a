// Signing in and out in the page itself: through the browser (the fake bridge stands in for the
// desktop program, the loopback service for the hosted one), with an e-mail code, with an
// invitation; what the desktop program is told when someone signs out; and the update prompt.
import { describe, expect, test } from 'vitest';
import { handOffLink } from '../fake-service/talk';
import { eventually, useAppPage } from './app-page';

const app = useAppPage('sign-in', (context) => context.clock.install());
const { page } = app;

const heading = (name: string) => page.getByRole('heading', { name, level: 1 });

/** What the desktop program was told about who is signed in, in order, since the page loaded. */
async function told(): Promise<string[]> {
  const calls = await page.evaluate(() =>
    window.fakeBridge.calls.filter((call) => call.cmd === 'sources_signed_out' || call.cmd === 'sources_signed_in'),
  );
  const told = calls.map((call) => (call.cmd === 'sources_signed_in' ? 'account' : String(call.args.how)));
  // The set-up service tells the account too, once it is first asked for it: the same account
  // told again straight after counts once.
  return told.filter((what, i) => what !== 'account' || told[i - 1] !== 'account');
}

/** The code of the latest e-mail the loopback service sent to an address. */
async function codeSentTo(email: string): Promise<string> {
  const answer = await fetch(`${app.service.apiUrl}/dev/outbox`);
  const { emails } = (await answer.json()) as { emails: { to: string; body: string }[] };
  const code = /\b(\d{6})\b/.exec(emails.filter((sent) => sent.to === email).at(-1)?.body ?? '')?.[1];
  if (!code) throw new Error(`No code was sent to ${email}`);
  return code;
}

/** Pastes text into the focused field, as the system's paste does. */
async function paste(text: string): Promise<void> {
  await page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    document.activeElement?.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

const signedInAs = (cortel: string) => eventually(() => page.locator('.cortel-name').textContent()).toBe(cortel);

describe('through the browser', () => {
  test('the hand-off goes to the browser, a link with another state is ignored, and the right link signs the window in', async () => {
    await app.open();
    await heading('Sign in to Quillon').waitFor();
    await page.getByRole('button', { name: 'Use your browser' }).click();
    await page.getByText('Finish signing in in your browser, then come back here. Nothing opened? Try again.').waitFor();
    await eventually(async () => (await app.bridgeCalls('sign_in_open')).length).toBe(1);
    const [opened] = await app.bridgeCalls('sign_in_open');
    const handOff = new URL(String(opened?.args.url));
    expect(handOff.origin + handOff.pathname).toBe(`${app.service.apiUrl}/v1/auth/desktop-handoff`);
    expect(handOff.searchParams.has('via')).toBe(false);

    // The browser follows the hand-off; the service sends it back to the app's link.
    const link = await handOffLink(handOff.href);
    const wrong = new URL(link);
    wrong.searchParams.set('state', 'someone-else');
    await app.emit('sign-in-link', wrong.href);
    await app.emit('sign-in-link', 42);
    await page.waitForTimeout(300);
    expect(await app.requests('desktopToken')).toEqual([]);
    await app.screenshot('browser-waiting');

    await app.emit('sign-in-link', link);
    await signedInAs('Maya’s cortel');
    expect(await page.evaluate(() => localStorage.getItem('qv.desktop.session'))).toMatch(/.+/);
    await eventually(told).toEqual(['ended', 'account']);
  });

  test('a hand-off the desktop refuses shows the desktop’s words', async () => {
    await app.open();
    await page.evaluate(() => {
      window.fakeBridge.answers = { ...window.fakeBridge.answers };
      delete window.fakeBridge.answers.sign_in_open;
    });
    await page.getByRole('button', { name: 'Use your browser' }).click();
    await page.getByRole('alert').filter({ hasText: 'Command sign_in_open not found' }).waitFor();
    expect(await page.getByRole('status').count()).toBe(0);
  });
});

describe('with an e-mail code', () => {
  test('a wrong code, too many codes, then a new code pasted with a hyphen and a space signs in', async () => {
    await app.open();
    const email = page.getByRole('textbox', { name: 'Email' });
    await email.fill('maya@example.com');
    await page.getByRole('button', { name: 'Send code' }).click();
    await page.getByText('We emailed a 6-digit code to').waitFor();
    const first = await codeSentTo('maya@example.com');
    const code = page.getByRole('textbox', { name: 'Code' });
    await code.pressSequentially(first === '000000' ? '111111' : '000000');
    await page.getByRole('alert').filter({ hasText: 'That code didn’t work. Check it or send a new one.' }).waitFor();
    await app.screenshot('wrong-code');

    await app.steer('script', { route: 'sendSignInCode', status: 429, body: { error: 'slow_down', message: 'Slow down' }, times: 1 });
    expect(await page.getByRole('button', { name: /^Send a new code in \d+s$/ }).isDisabled()).toBe(true);
    await page.clock.fastForward(30_000);
    await page.getByRole('button', { name: 'Send a new code' }).click();
    await page.getByRole('alert').filter({ hasText: 'Too many codes. Try again in a few minutes.' }).waitFor();
    await page.getByRole('button', { name: 'Send a new code' }).click();
    await page.getByRole('status').filter({ hasText: 'We sent a new code.' }).waitFor();

    const second = await codeSentTo('maya@example.com');
    await code.focus();
    await paste(`${second.slice(0, 2)}-${second.slice(2, 4)} ${second.slice(4)}`);
    await signedInAs('Maya’s cortel');
    const checked = await app.requests('verifySignInCode');
    expect(checked.map((request) => request.body)).toEqual([
      { email: 'maya@example.com', code: expect.not.stringMatching(second) },
      { email: 'maya@example.com', code: second },
    ]);
  });
});

describe('with an invitation', () => {
  test('an invite-only service refuses the new account; once it opens, the account is made and the first run starts', async () => {
    await app.steer('settings', { flags: { open_signups: false } }, 'PATCH');
    await app.open('?invite=ana@example.com');
    await heading('You’re invited').waitFor();
    await page.getByRole('textbox', { name: 'Your name' }).fill('Ana Lind');
    await page.getByRole('button', { name: 'Send code' }).click();
    await page.getByRole('textbox', { name: 'Code' }).pressSequentially(await codeSentTo('ana@example.com'));
    const refusal = page.getByRole('alert');
    await refusal.filter({ hasText: 'Quillon is invite-only for now. Get early access' }).waitFor();
    expect(await refusal.getByRole('link').getAttribute('href')).toBe('https://quillonhq.com/early-access');
    await app.screenshot('invite-only');

    await app.steer('settings', { flags: { open_signups: true } }, 'PATCH');
    await page.clock.fastForward(30_000);
    await page.getByRole('button', { name: 'Send a new code' }).click();
    await page.getByRole('status').waitFor();
    await page.getByRole('textbox', { name: 'Code' }).pressSequentially(await codeSentTo('ana@example.com'));
    await eventually(() => page.evaluate(() => window.location.search)).toBe('?onboarding=1');
    await page.locator('[data-view="Get started"]').waitFor();
    const [made] = (await app.requests('verifySignInCode')).slice(-1);
    expect(made?.body).toEqual({ email: 'ana@example.com', code: expect.any(String), name: 'Ana Lind' });
  });
});

describe('signing out', () => {
  const signOut = async () => {
    await page.getByRole('button', { name: 'Switch cortel' }).click();
    await page.getByRole('menu').getByRole('menuitem', { name: 'Sign out' }).click();
  };

  test('with the service unreachable the window signs out at once; the desktop hears "pressed" twice, then "unconfirmed" after 5 s', async () => {
    await app.openSignedIn('#/home');
    await eventually(told).toEqual(['account']);
    await app.steer('script', { route: 'signOut', status: 200, delayMs: 8000, times: 1 });
    await signOut();
    await heading('Sign in to Quillon').waitFor();
    await eventually(told).toEqual(['account', 'pressed', 'pressed']);
    await page.clock.fastForward(5000);
    await page.getByText('Signed out here. Quillon couldn’t reach the server, so you may still be signed in elsewhere.').waitFor();
    await eventually(told).toEqual(['account', 'pressed', 'pressed', 'unconfirmed']);
    expect(await page.evaluate(() => [localStorage.getItem('qv.desktop.sign-out.unsaved'), localStorage.getItem('qv.desktop.sign-out.unconfirmed')])).toEqual(['', '']);
  });

  test('a quit before the desktop accepted the sign-out: at the next start it hears "unconfirmed" and "ended" before the account', async () => {
    await app.openSignedIn('#/home');
    await eventually(told).toEqual(['account']);
    await page.evaluate(() => window.fakeBridge.held.push('sources_signed_out'));
    await signOut();
    await eventually(told).toEqual(['account', 'pressed']);
    // The program ends before it answered; the window starts again with the next run.
    await app.open('#/home');
    await page.locator('.cortel-name').waitFor();
    await eventually(told).toEqual(['unconfirmed', 'ended', 'account']);
  });
});

describe('the update prompt', () => {
  test('a ready update is offered, and "Restart now" asks the desktop to restart; while a meeting is saved it says so', async () => {
    await app.openSignedIn('#/home');
    await page.evaluate(() => {
      window.fakeBridge.answers.update_restart = 'saving';
    });
    await app.emit('update-ready', { version: '1.5.0', notes: '## Fixes\n- Faster start', asked: false, installed: true });
    const prompt = page.getByRole('dialog', { name: 'Quillon 1.5.0 is ready' });
    await prompt.waitFor();
    expect(await prompt.textContent()).toContain('Fixes');
    await app.screenshot('update');
    await prompt.getByRole('button', { name: 'Restart now' }).click();
    await prompt.getByRole('status').filter({ hasText: 'Quillon is still saving your meeting. Choose Restart now again in a moment.' }).waitFor();
    expect(await app.bridgeCalls('update_restart')).toHaveLength(1);
    await prompt.getByRole('button', { name: 'Later' }).click();
    await prompt.waitFor({ state: 'detached' });
  });
});
