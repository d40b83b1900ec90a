import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { ApiError } from '../api/client';
import { ServiceLoadError } from './pages';

afterEach(cleanup);

test.each([
  [new ApiError(503, 'getHome', null), 'Something went wrong on our side. Try again in a moment.'],
  [new ApiError(500, 'getHome', null), 'Something went wrong on our side. Try again in a moment.'],
  [new ApiError(404, 'getHome', null), 'Check your connection and try again.'],
  [{ status: 503 }, 'Check your connection and try again.'],
  [new TypeError('Failed to fetch'), 'Check your connection and try again.'],
  [undefined, 'Check your connection and try again.'],
])('a load error for %j says %s', (error, line) => {
  const retry = vi.fn();
  const { getByText, getByRole } = render(<ServiceLoadError retry={retry} error={error} />);
  expect(getByText('Couldn’t load this')).toBeTruthy();
  expect(getByText(line)).toBeTruthy();
  getByRole('button', { name: 'Retry' }).click();
  expect(retry).toHaveBeenCalledOnce();
});
