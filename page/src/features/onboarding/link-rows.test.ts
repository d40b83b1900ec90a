import { describe, expect, test } from 'vitest';
import { filledLinks, hostOf, isLinkedInHome, linkRow, linkRowsOf, linkSentence, pdfProblem } from './link-rows';

describe('link rows', () => {
  test('the four fixed rows come first, then "Something else", then "Another page", at most six', () => {
    const rows = linkRowsOf([{ kind: 'website', url: 'a.com' }]);
    expect(rows.map((row) => row.url)).toEqual(['a.com', '', '', '']);
    expect([0, 1, 2, 3, 4, 5, 6].map((index) => [linkRow(index).kind, linkRow(index).label])).toEqual([
      ['website', 'Your website'],
      ['website', 'Your company’s website'],
      ['linkedin', 'LinkedIn'],
      ['github', 'GitHub'],
      ['other', 'Something else'],
      ['other', 'Another page'],
      ['other', 'Another page'],
    ]);
    expect(linkRow(4).placeholder).toBe('A blog, a portfolio, a talk');
    expect(linkRowsOf(Array.from({ length: 8 }, () => ({ kind: 'other' as const, url: 'x.com' })))).toHaveLength(6);
  });

  test('a filled row that does not fit its kind says so, naming the kind’s sample', () => {
    const cases: [Parameters<typeof linkSentence>[0], string | null][] = [
      [{ kind: 'website', url: '' }, null],
      [{ kind: 'website', url: 'janedoe.com' }, null],
      [{ kind: 'website', url: 'https://janedoe.com/about' }, null],
      [{ kind: 'website', url: 'not an address' }, 'That isn’t a web address. Enter one like S.'],
      [{ kind: 'other', url: 'javascript:alert(1)' }, 'That isn’t a web address. Enter one like S.'],
      [{ kind: 'website', url: 'ftp://janedoe.com' }, 'That isn’t a web address. Enter one like S.'],
      [{ kind: 'linkedin', url: 'https://www.linkedin.com/in/jane' }, null],
      [{ kind: 'linkedin', url: 'https://www.linkedin.com/' }, 'That isn’t a LinkedIn profile. Enter your profile’s address, like S.'],
      [{ kind: 'github', url: 'janedoe' }, null],
      [{ kind: 'github', url: 'https://gitlab.com/jane' }, 'That isn’t a GitHub profile. Enter your username, or an address like S.'],
      [{ kind: 'website', url: `https://janedoe.com/${'a'.repeat(500)}` }, 'That address is too long. Use a shorter link to the same page.'],
    ];
    for (const [link, sentence] of cases) expect(linkSentence(link, 'S'), link.url).toBe(sentence);
  });

  test('filled rows are sent as web addresses with their scheme; a bare GitHub username stays', () => {
    const rows = [
      { kind: 'website' as const, url: ' janedoe.com ' },
      { kind: 'website' as const, url: '' },
      { kind: 'linkedin' as const, url: 'http://linkedin.com/in/jane' },
      { kind: 'github' as const, url: 'janedoe' },
      { kind: 'github' as const, url: 'github.com/janedoe' },
      { kind: 'other' as const, url: '   ' },
    ];
    expect(filledLinks(rows).map(({ link, row }) => [row, link.url])).toEqual([
      [0, 'https://janedoe.com'],
      [2, 'http://linkedin.com/in/jane'],
      [3, 'janedoe'],
      [4, 'https://github.com/janedoe'],
    ]);
  });

  test('a profile PDF is taken up to exactly 5242880 bytes, and only as a PDF', () => {
    const cases: [string, number, string | null][] = [
      ['application/pdf', 1, null],
      ['application/pdf', 5242880, null],
      ['application/pdf', 5242881, 'That PDF is over 5 MB. Save the profile again, or leave it out.'],
      ['image/png', 10, 'That isn’t a PDF. Save the profile from LinkedIn as PDF.'],
      ['', 10, 'That isn’t a PDF. Save the profile from LinkedIn as PDF.'],
    ];
    for (const [type, size, problem] of cases) expect(pdfProblem({ type, size }), `${type} ${size}`).toBe(problem);
  });

  test('a link is named by its host without a leading www, and LinkedIn’s home page is no profile', () => {
    expect(['https://www.janedoe.com/blog', 'github.com/jane', 'no address here'].map(hostOf)).toEqual(['janedoe.com', 'github.com', 'no address here']);
    const homes = ['https://www.linkedin.com', 'https://linkedin.com/', 'www.linkedin.com', 'https://www.linkedin.com/in/jane', 'https://janedoe.com'];
    expect(homes.map(isLinkedInHome)).toEqual([true, true, true, false, false]);
  });
});
