import { describe, expect, test } from 'vitest';
import { webLink, webOrMailLink } from './links';

describe('which outside addresses the page links to', () => {
  test.each([
    ['https://example.com/a?b=1', 'https://example.com/a?b=1', 'https://example.com/a?b=1'],
    ['http://example.com', 'http://example.com/', 'http://example.com/'],
    ['HTTPS://EXAMPLE.COM/', 'https://example.com/', 'https://example.com/'],
    ['mailto:maya@example.com', null, 'mailto:maya@example.com'],
    ['javascript:alert(1)', null, null],
    [' javascript:alert(1)', null, null],
    ['data:text/html,<b>x</b>', null, null],
    ['file:///etc/passwd', null, null],
    ['smb://server/share', null, null],
    ['/relative/path', null, null],
    ['example.com', null, null],
    ['', null, null],
    [null, null, null],
  ])('%s', (text, web, webOrMail) => {
    expect(webLink(text)).toBe(web);
    expect(webOrMailLink(text)).toBe(webOrMail);
  });
});
