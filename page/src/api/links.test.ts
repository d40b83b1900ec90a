import { describe, expect, test } from 'vitest';
import { ApiError } from './client';
import { isValidLink, linkProblem, linkShown, refusedLinks, sameLinks, withoutDoubles } from './links';
import type { ProfileLink, ProfileLinkKind } from './records';

const link = (kind: ProfileLinkKind, url: string): ProfileLink => ({ kind, url });

describe('checking a profile link', () => {
  test.each([
    ['github', '@octocat', true],
    ['github', 'https://github.com/octocat', true],
    ['github', 'www.github.com/octocat/repo', true],
    ['github', 'a'.repeat(39), true],
    ['github', 'a'.repeat(40), false],
    ['github', 'octo--cat', false],
    ['github', '-octocat', false],
    ['github', 'https://gitlab.com/octocat', false],
    ['github', 'https://github.com/', false],
    ['linkedin', 'https://www.linkedin.com/in/maya-lind', true],
    ['linkedin', 'linkedin.com/IN/maya', true],
    ['linkedin', 'https://linkedin.com/company/quillon', false],
    ['linkedin', 'https://linkedin.com/in/', false],
    ['linkedin', 'https://notlinkedin.com/in/maya', false],
    ['website', 'example.com', true],
    ['website', 'http://sub.example.co.uk/about', true],
    ['other', 'https://Example.COM.', true],
    ['website', 'ftp://example.com', false],
    ['website', 'https://localhost', false],
    ['website', 'https://10.0.0.1', false],
    ['website', 'https://maya@example.com', false],
    ['website', 'exa mple.com', false],
    ['website', 'https://-bad.example', false],
    ['other', `https://example.com/${'a'.repeat(490)}`, false],
    ['website', '   ', false],
  ] as const)('a %s link "%s" is valid: %s', (kind, url, valid) => {
    expect(isValidLink(link(kind, url))).toBe(valid);
  });

  test('each kind says what it has to be', () => {
    expect(linkProblem('website')).toBe('This link has to be a web address (http or https, on a host with a dot)');
    expect(linkProblem('linkedin')).toBe('This link has to be a LinkedIn profile address (linkedin.com/in/<name>)');
    expect(linkProblem('github')).toBe('This link has to be a GitHub username or profile address (github.com/<name>)');
  });

  test('a refusal of the links names the positions of the links it refused, each once', () => {
    const issues = [['links', 2, 'url'], ['links', 0, 'url'], ['links', 2, 'url'], ['links', 1], ['links', -1, 'url'], ['name']];
    const refusal = new ApiError(400, 'saveProfileLinks', { error: 'invalid', issues: issues.map((path) => ({ path })) });
    expect(refusedLinks(refusal)).toEqual([2, 0]);
    expect(refusedLinks(new ApiError(500, 'saveProfileLinks', null))).toEqual([]);
    expect(refusedLinks(new Error('offline'))).toEqual([]);
  });
});

describe('comparing links', () => {
  test.each([
    ['https://www.Example.com/a/b/?q=1#x', 'example.com/a/b?q=1#x'],
    ['example.com/', 'example.com'],
    [' not a web address ', 'not a web address'],
  ])('%s is shown as %s', (url, shown) => {
    expect(linkShown(url)).toBe(shown);
  });

  test('a later LinkedIn link takes the place of a website link to the same place, at its own position', () => {
    const links = [
      link('website', 'https://linkedin.com/in/maya'),
      link('other', 'quillonhq.com'),
      link('linkedin', 'www.linkedin.com/in/maya/'),
      link('website', 'https://quillonhq.com/'),
    ];
    expect(withoutDoubles(links)).toEqual([links[1], links[2]]);
  });

  test('lists are the same when they hold the same links once doubles are gone', () => {
    const a = [link('website', 'example.com'), link('website', 'https://www.example.com/')];
    expect(sameLinks(a, [link('website', 'http://example.com')])).toBe(true);
    expect(sameLinks(a, [link('other', 'example.com')])).toBe(false);
    expect(sameLinks(a, [])).toBe(false);
  });
});
