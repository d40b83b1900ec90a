// The sentences of a voice note read later.
import { expect, test } from 'vitest';
import { wordsSentence } from './voice-notes';

test('a voice note’s words are cut to 200 characters', () => {
  expect(wordsSentence('a'.repeat(201))).toBe(`Your voice note is read: “${'a'.repeat(200)}…”`);
  expect(wordsSentence('a'.repeat(200))).toBe(`Your voice note is read: “${'a'.repeat(200)}”`);
});
