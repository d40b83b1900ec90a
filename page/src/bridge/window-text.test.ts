import { describe, expect, it } from 'vitest';
import type { WindowOffer } from './records';
import { WINDOW_TEXT_MAX, cleanOffer } from './window-text';

const read = (url: string | null, text: string): WindowOffer => ({
  state: 'read', app: 'Firefox', bundleId: 'firefox', title: 'Plan', url, selection: false, text, truncated: false,
});

describe('the front window’s text as the page may hold it', () => {
  it.each([
    ['a sensitive query parameter goes, the rest stays', 'https://docs.example.com/plan?id=7&access_token=abc#part', 'https://docs.example.com/plan?id=7'],
    ['a user name and password go', 'https://ines:pw@wiki.example.com/a', 'https://wiki.example.com/a'],
    ['a file address is none', 'file:///home/maya/notes.txt', null],
    ['no address', null, null],
  ])('%s', (_case, url, cleaned) => {
    expect(cleanOffer(read(url, 'Lunch moves to noon.'))).toEqual({ ...read(cleaned, 'Lunch moves to noon.'), removed: 0 });
  });

  it.each([
    ['a bank', 'https://www.chase.com/accounts'],
    ['a mail host', 'https://mail.google.com/mail/u/0/#inbox'],
  ])('a page of %s is denied with only its application', (_case, url) => {
    expect(cleanOffer(read(url, 'Balance 1,204.00'))).toEqual({ state: 'denied_site', app: 'Firefox' });
  });

  it('two secrets are taken out and counted', () => {
    const cleaned = cleanOffer(read(null, 'db_password: "hunterxy"\ncard 4111 1111 1111 1111.'));
    expect(cleaned).toMatchObject({ state: 'read', removed: 2, text: 'db_password: "[removed: secret]"\ncard [removed: card number].' });
  });

  it('the text is cut to the limit on a whole character, never half a pair', () => {
    const text = `${'a'.repeat(WINDOW_TEXT_MAX - 1)}😀b`;
    expect(text.length).toBe(WINDOW_TEXT_MAX + 2);
    const cleaned = cleanOffer(read(null, text));
    expect(cleaned.state === 'read' && cleaned.text).toBe('a'.repeat(WINDOW_TEXT_MAX - 1));
  });

  it.each([
    [{ state: 'none' }],
    [{ state: 'never', app: 'Firefox' }],
    [{ state: 'ask', app: 'Firefox' }],
    [{ state: 'no_access', app: 'Firefox' }],
    [{ state: 'unreadable', app: 'Firefox' }],
  ] as [WindowOffer][])('%j passes unchanged', (offer) => {
    expect(cleanOffer(offer)).toEqual(offer);
  });
});
