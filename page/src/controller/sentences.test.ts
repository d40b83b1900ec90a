// The sentences the controller words from what the service answers.
import { expect, test } from 'vitest';
import { ApiError } from '../api/client';
import { saveFailureText } from './failures';

test('a failed save says why, with a full stop where the service left none', () => {
  const refused = (message: string) => new ApiError(422, 'saveNote', { error: 'no', message });
  expect(saveFailureText(refused('That area is full'))).toBe('Not saved. That area is full.');
  expect(saveFailureText(refused('Really?'))).toBe('Not saved. Really?');
  expect(saveFailureText(new ApiError(500, 'saveNote', null))).toBe('Not saved. Something went wrong. Try again.');
  expect(saveFailureText(new TypeError('Failed to fetch'))).toBe('Not saved. Can’t reach Quillon. Check your connection, then try again.');
  expect(saveFailureText(new Error('odd'))).toBe('Not saved. Something went wrong. Try again.');
});
