import { afterEach, expect, test } from 'vitest';
import { MemoryStore } from '../../tests/unit/memory-store';
import { redactCases } from '../../tests/unit/redact-cases';
import { redactSecrets, redactText } from './redact';
import { REMOVED_SECRETS_KEY, addRemovedSecrets, onRemovedSecrets, removedSecretsCount } from './removed-secrets';

test.each(redactCases)('%s', (_, input, output) => {
  expect(redactText(input)).toBe(output);
});

test('a clean text comes back identical with nothing counted', () => {
  const text = 'Meeting notes: we chose the blue plan, shipping on 2026-01-04 at 10:30.\nCall +1 555 0100.';
  expect(redactSecrets(text)).toEqual({ text, removed: {}, count: 0 });
});

test('the count is the sum over the kinds, and only kinds that replaced something are listed', () => {
  const result = redactSecrets(
    'card 4111 1111 1111 1111 and 5555 5555 5555 4444\npassword = "hunter2hunter2"\nAKIAIOSFODNN7EXAMPLE',
  );
  expect(result.removed).toEqual({ card: 2, setting: 1, 'aws-key-id': 1 });
  expect(result.count).toBe(4);
});

test('long input built to be slow finishes, and only its lone private-key begin lines are taken out', () => {
  const text = [
    '1'.repeat(200_000),
    'Bearer '.repeat(20_000),
    '-----BEGIN PRIVATE KEY-----\n'.repeat(2_000),
    'a://b:'.repeat(10_000),
  ].join('\n');
  expect(redactSecrets(text)).toEqual({
    text: [
      '1'.repeat(200_000),
      'Bearer '.repeat(20_000),
      '[removed: private key]\n'.repeat(2_000),
      'a://b:'.repeat(10_000),
    ].join('\n'),
    removed: { 'private-key': 2_000 },
    count: 2_000,
  });
});

let unlisten: (() => void) | null = null;
afterEach(() => unlisten?.());

test('the stored count grows by what was removed, and every listener hears the total', () => {
  const store = new MemoryStore();
  store.setItem(REMOVED_SECRETS_KEY, '5');
  const heard: number[] = [];
  unlisten = onRemovedSecrets((total) => heard.push(total));
  addRemovedSecrets(3, store);
  expect(removedSecretsCount(store)).toBe(8);
  expect(heard).toEqual([8]);
});

test('without storage nothing is kept, but listeners still hear the sum', () => {
  const heard: number[] = [];
  unlisten = onRemovedSecrets((total) => heard.push(total));
  addRemovedSecrets(2, null);
  expect(removedSecretsCount(null)).toBe(0);
  expect(heard).toEqual([2]);
  const garbled = new MemoryStore();
  garbled.setItem(REMOVED_SECRETS_KEY, 'many');
  expect(removedSecretsCount(garbled)).toBe(0);
});
