// The sentences the recordings' actions word.
import { expect, test } from 'vitest';
import { wordsSentence } from './recordings';

test('a voice note’s words are cut to 200 characters', () => {
  expect(wordsSentence('a'.repeat(201))).toBe(`Your voice note is read: “${'a'.repeat(200)}…”`);
  expect(wordsSentence('a'.repeat(200))).toBe(`Your voice note is read: “${'a'.repeat(200)}”`);
});
