import { describe, expect, test } from 'vitest';
import { cut } from './cut';

describe('cutting a text to a length', () => {
  test.each([
    { name: 'short text stays', text: 'Budget', limit: 10, out: 'Budget' },
    { name: 'plain cut', text: 'Budget 2025', limit: 6, out: 'Budget' },
    { name: 'zero', text: 'abc', limit: 0, out: '' },
    { name: 'never inside a surrogate pair', text: 'ab😀c', limit: 3, out: 'ab' },
    { name: 'a whole pair fits', text: 'ab😀c', limit: 4, out: 'ab😀' },
    { name: 'never inside a combining accent', text: 'cafe\u0301s', limit: 4, out: 'caf' },
    { name: 'a flag is one cluster', text: 'go 🇸🇪!', limit: 5, out: 'go ' },
    { name: 'a family emoji is one cluster', text: 'x👩‍👩‍👧y', limit: 6, out: 'x' },
    { name: 'a lone high half is dropped', text: 'a\uD83Db', limit: 5, out: 'ab' },
    { name: 'a lone low half is dropped', text: '\uDE00abc', limit: 2, out: 'ab' },
    { name: 'a long text: a pair at the edge', text: `${'a'.repeat(19_999)}😀b`, limit: 20_000, out: 'a'.repeat(19_999) },
    { name: 'a long text: accents up to the edge', text: `${'x'.repeat(19_990)}${'e\u0301'.repeat(20)}`, limit: 20_000, out: `${'x'.repeat(19_990)}${'e\u0301'.repeat(5)}` },
    { name: 'a long text of flags only', text: '🇸🇪'.repeat(600), limit: 1_001, out: '🇸🇪'.repeat(250) },
    { name: 'a long text: CR LF at the split', text: `${'\r\n'.repeat(5_000)}👩‍👩‍👧`, limit: 10_004, out: '\r\n'.repeat(5_000) },
  ])('$name', ({ text, limit, out }) => {
    const result = cut(text, limit);
    expect(result).toBe(out);
    expect(result.length).toBeLessThanOrEqual(limit);
  });
});
