// The cortel provider's first load can be one already under way (the app root asks for the data
// as soon as the gate opens, while the window's code loads): it is used as it is, and a retry
// after it failed asks the service again.
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { fakeClient } from '../../tests/unit/fake-client';
import { CortelProvider } from './cortel';

afterEach(cleanup);

test('the first load handed in is used; a retry after its failure asks the service', async () => {
  const fake = fakeClient();
  const first = Promise.reject(new TypeError('Failed to fetch'));
  first.catch(() => {});
  render(
    <CortelProvider client={fake.client} first={first}>
      <p>inside</p>
    </CortelProvider>,
  );
  (await screen.findByRole('button', { name: 'Retry' })).click();
  await screen.findByRole('button', { name: 'Retry' });
  expect(fake.calls.map((call) => call.name)).toEqual(['getSession']);
});
