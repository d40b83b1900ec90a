import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { ApiError } from '../../api/client';
import { fakeClient, refused, type FakeClient } from '../../../tests/unit/fake-client';
import { pastedDigits } from '../../kit/ui/otp';
import { EmailCodeForm, reviewerCode, type EmailCodeFormProps } from './EmailCodeForm';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const flush = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });

let fake: FakeClient;
let verified: unknown[];

async function show(props: Partial<EmailCodeFormProps> = {}) {
  render(<EmailCodeForm client={fake.client} submitLabel="Sign in" onVerified={(answer) => verified.push(answer)} {...props} />);
  await flush();
}

const emailField = () => screen.getByRole('textbox', { name: 'Email' });
const button = (name: string | RegExp) => screen.getByRole('button', { name });
const alertText = () => screen.queryByRole('alert')?.textContent ?? null;

async function sendTo(address: string) {
  fireEvent.change(emailField(), { target: { value: address } });
  fireEvent.click(button('Send code'));
  await flush();
}

async function typeCode(code: string, name = 'Code') {
  fireEvent.change(screen.getByRole('textbox', { name }), { target: { value: code } });
  await flush();
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] });
  vi.setSystemTime(new Date('2026-03-03T10:00:00Z'));
  fake = fakeClient();
  verified = [];
  fake.answer('sendSignInCode', () => ({ ok: true }));
  fake.answer('verifySignInCode', () => ({ session: { user: { id: 'u1' } }, created: false }));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('sending a code', () => {
  test('the same address again within 30 s goes to the code without a new send; another address sends at once', async () => {
    await show();
    await sendTo('  maya@example.com ');
    expect(screen.getByText('maya@example.com').tagName).toBe('B');
    fireEvent.click(button('Use a different email'));
    await sendTo('maya@example.com');
    expect(fake.named('sendSignInCode')).toHaveLength(1);
    fireEvent.click(button('Use a different email'));
    await sendTo('tomas@example.com');
    expect(fake.named('sendSignInCode').map((call) => call.args.body)).toEqual([
      { email: 'maya@example.com' },
      { email: 'tomas@example.com' },
    ]);
  });

  test('"Send a new code" counts down from 30 seconds, then sends again and says so', async () => {
    await show();
    await sendTo('maya@example.com');
    expect(button(/^Send a new code/).textContent).toBe('Send a new code in 30s');
    expect(button(/^Send a new code/)).toHaveProperty('disabled', true);
    await act(() => vi.advanceTimersByTime(10_000));
    expect(button(/^Send a new code/).textContent).toBe('Send a new code in 20s');
    await act(() => vi.advanceTimersByTime(20_000));
    expect(button(/^Send a new code/).textContent).toBe('Send a new code');
    fireEvent.click(button('Send a new code'));
    await flush();
    expect(fake.named('sendSignInCode')).toHaveLength(2);
    expect(screen.getByRole('status').textContent).toBe('We sent a new code.');
  });

  test.each([
    [refused(429, 'sendSignInCode'), 'Too many codes. Try again in a few minutes.'],
    [refused(400, 'sendSignInCode'), 'We couldn’t send a code to that email. Check it and try again.'],
    [refused(503, 'sendSignInCode'), null],
    [new TypeError('Failed to fetch'), null],
  ])('a send that fails with %s shows %j and stays on the address', async (failure, message) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.answer('sendSignInCode', () => {
      throw failure;
    });
    await show();
    await sendTo('maya@example.com');
    expect(alertText()).toBe(message);
    expect(emailField().getAttribute('aria-invalid')).toBe(message === null ? null : 'true');
    expect(button('Send code')).toHaveProperty('disabled', false);
    // Typing again clears the message.
    fireEvent.change(emailField(), { target: { value: 'maya@example.org' } });
    expect(alertText()).toBeNull();
  });

  test('an empty address, or an empty name where one is asked, sends nothing', async () => {
    await show({ askName: true });
    await sendTo('   ');
    await sendTo('new@example.com');
    expect(fake.named('sendSignInCode')).toEqual([]);
    fireEvent.change(screen.getByRole('textbox', { name: 'Your name' }), { target: { value: ' Ana ' } });
    await sendTo('new@example.com');
    await typeCode('123456');
    expect(fake.named('verifySignInCode')[0]?.args.body).toEqual({ email: 'new@example.com', code: '123456', name: 'Ana' });
  });
});

describe('checking the code', () => {
  test('the sixth digit checks the code at once and hands over the answer', async () => {
    await show();
    await sendTo('maya@example.com');
    await typeCode('12345');
    expect(fake.named('verifySignInCode')).toEqual([]);
    expect(button('Sign in')).toHaveProperty('disabled', true);
    await typeCode('123456');
    expect(fake.named('verifySignInCode')[0]?.args.body).toEqual({ email: 'maya@example.com', code: '123456' });
    expect(verified).toEqual([{ session: { user: { id: 'u1' } }, created: false }]);
  });

  test.each([
    [refused(403, 'verifySignInCode', 'invite_only', 'Invite only'), 'Quillon is invite-only for now. Get early access'],
    [refused(403, 'verifySignInCode', 'unverified', 'No'), 'That email is used by an account that hasn’t been confirmed yet.'],
    [refused(400, 'verifySignInCode', 'wrong_code', 'No'), 'That code didn’t work. Check it or send a new one.'],
    [new ApiError(502, 'verifySignInCode', null), null],
  ])('a refused code (%s) shows %j and keeps the code step', async (failure, message) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.answer('verifySignInCode', () => {
      throw failure;
    });
    await show();
    await sendTo('maya@example.com');
    await typeCode('123456');
    expect(alertText()).toBe(message);
    expect(verified).toEqual([]);
    expect(screen.getByRole('textbox', { name: 'Code' })).toBeTruthy();
    if (message?.startsWith('Quillon is invite-only')) {
      expect(screen.getByRole('link', { name: 'Get early access' }).getAttribute('href')).toBe('https://quillonhq.com/early-access');
    }
  });

  test('a long code switches to the reviewer field: 5 characters are not enough, 24 are, a 25th is cut', async () => {
    fake.answer('sendSignInCode', () => ({ ok: true, longCode: true }));
    await show();
    await sendTo('review@example.com');
    expect(screen.getByText(/Enter the reviewer code for/).textContent).toBe('Enter the reviewer code for review@example.com.');
    await typeCode('ab-c_', 'Reviewer code');
    expect(button('Sign in')).toHaveProperty('disabled', true);
    await typeCode('A'.repeat(23) + '-', 'Reviewer code');
    expect(button('Sign in')).toHaveProperty('disabled', false);
    await typeCode('B'.repeat(25), 'Reviewer code');
    expect((screen.getByRole('textbox', { name: 'Reviewer code' }) as HTMLInputElement).value).toBe('B'.repeat(24));
    fireEvent.click(button('Sign in'));
    await flush();
    expect(fake.named('verifySignInCode')[0]?.args.body).toEqual({ email: 'review@example.com', code: 'B'.repeat(24) });
  });

  test('the Microsoft address to confirm starts the form, and a code for it in other letters links Microsoft', async () => {
    await show({ microsoftEmail: 'Jane@X.com' });
    expect((emailField() as HTMLInputElement).value).toBe('Jane@X.com');
    await sendTo('jane@x.com');
    await typeCode('123456');
    expect(fake.named('verifySignInCode')[0]?.args.body).toEqual({ email: 'jane@x.com', code: '123456', linkMicrosoft: true });
  });

  test('a different email forgets the Microsoft address to confirm', async () => {
    await show({ microsoftEmail: 'jane@x.com' });
    await sendTo('jane@x.com');
    fireEvent.click(button('Use a different email'));
    await act(() => vi.advanceTimersByTime(30_000));
    await sendTo('jane@x.com');
    await typeCode('123456');
    expect(fake.named('verifySignInCode')[0]?.args.body).toEqual({ email: 'jane@x.com', code: '123456' });
  });
});

test('provider links are shown only for web addresses', async () => {
  await show({ googleUrl: 'https://accounts.example.com/google', microsoftUrl: 'javascript:alert(1)' });
  expect(screen.getByRole('link', { name: 'Continue with Google' }).getAttribute('href')).toBe('https://accounts.example.com/google');
  expect(screen.queryByRole('link', { name: 'Continue with Microsoft' })).toBeNull();
});

test.each([
  ['12-34 56', '123456'],
  [' 9 8 7 6 5 4 3 ', '987654'],
])('a pasted code %j keeps its digits: %j', (pasted, kept) => {
  expect(pastedDigits(pasted, 6)).toBe(kept);
});

test('a reviewer code keeps letters, digits, "_" and "-" only', () => {
  expect(reviewerCode('ab c!d_e-f')).toBe('abcd_e-f');
});
