import { describe, expect, test } from 'vitest';
import { cleaningCases, sensitiveCases } from '../../tests/unit/address-cases';
import { SENSITIVE_SITES, cleanUrl, isSensitiveSite } from './web';

describe('cleaning a web address', () => {
  test.each(cleaningCases)('%s is kept as %s', (text, cleaned) => {
    expect(cleanUrl(text)?.href ?? null).toBe(cleaned);
  });
});

describe('telling a site too private to read', () => {
  test.each(sensitiveCases)('%s: %s', (text, sensitive) => {
    const address = cleanUrl(text);
    expect(address).not.toBeNull();
    expect(isSensitiveSite(address as URL)).toBe(sensitive);
  });

  test('the built-in list holds 72 sites, one sign-in page given with its path', () => {
    expect(SENSITIVE_SITES).toHaveLength(72);
    expect(new Set(SENSITIVE_SITES.map((site) => `${site.domain}${site.path ?? ''}`)).size).toBe(72);
    expect(SENSITIVE_SITES.filter((site) => site.path !== undefined)).toEqual([{ domain: 'github.com', path: '/login' }]);
  });
});
