// The app root lets a signed-in person through the session gate to the signed-in window, which
// opens the cortel with the gate's answer rather than asking for the session again; a stored
// session the service refused leads to the sign-in with no empty window on the way.
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, expect, test, vi } from 'vitest';
import { fakeClient, refused } from '../../tests/unit/fake-client';
import { productName } from '../kit/mark';
import { AppRoot } from './app-root';

vi.mock('./signed-in-window', () => ({ SignedInWindow: () => <p>the signed-in window</p> }));
vi.mock('./features', async (original) => ({ ...(await original<typeof import('./features')>()), preloadSignedIn: () => Promise.resolve() }));

afterEach(cleanup);

// The table of features loads with the signed-in window; its code is read once here, so that what
// the tests wait for is the gate and the window, not the test runner reading every feature.
beforeAll(() => import('./features'), 60_000);

test('the gate’s session answer opens the signed-in window: the session is asked once', async () => {
  const fake = fakeClient();
  fake.answer('getSession', () => ({ cortel: { id: 'c1' }, cortels: [] }));
  render(<AppRoot client={fake.client} productName={productName} surface="desktop" onboardingHref="/" />);
  await screen.findByText('the signed-in window');
  await act(() => new Promise<void>((resolve) => setImmediate(resolve)));
  expect(fake.named('getSession')).toHaveLength(1);
  expect(fake.named('getToday')).toHaveLength(1);
});

test('a stored session the service refused keeps the opening view until the sign-in is drawn', { timeout: 60_000 }, async () => {
  const fake = fakeClient();
  fake.answer('getSession', () => {
    throw refused(401, 'getSession');
  });
  const { container } = render(<AppRoot client={fake.client} productName={productName} surface="desktop" onboardingHref="/" />);
  const gate = () => container.firstElementChild;
  const empty: string[] = [];
  const watch = new MutationObserver(() => {
    if (!gate()?.matches('.boot') && !container.querySelector('h1')) empty.push(container.innerHTML);
  });
  watch.observe(container, { childList: true, subtree: true });
  await screen.findByRole('heading', { level: 1, name: 'Sign in to Quillon' }, { timeout: 30_000 });
  watch.disconnect();
  expect(empty).toEqual([]);
});
