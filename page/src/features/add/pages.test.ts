import { describe, expect, it } from 'vitest';
import { chosenPages, folderLine, listedFolders, noPagesSentence, offerSentence, pagesOffer, readButton, type Imported } from './pages';

const folder = (name: string, items: number, pagesRead: number, grouped = true) => ({ name, items, pagesRead, reviewGroupId: grouped ? '00000000-0000-4000-8000-000000000001' : null });
const imported = (pagesRead: number, pagesMax = 50): Imported => ({
  kind: 'bookmarks',
  folders: [folder('Reading list', 12, 2), folder('Recipes', 5, 0), folder('Work', 40, 0), folder('Empty', 3, 0, false)],
  pagesRead,
  pagesMax,
});

describe('the pages a bookmarks file can still have read', () => {
  it.each([
    ['the file’s limit', 10, null, { fileLeft: 40, todayLeft: null, now: 40 }],
    ['today’s pages', 10, 7, { fileLeft: 40, todayLeft: 7, now: 7 }],
    ['none today', 10, 0, { fileLeft: 40, todayLeft: 0, now: 0 }],
    ['the file read to its limit', 50, 30, { fileLeft: 0, todayLeft: 30, now: 0 }],
  ])('bound by %s', (_case, read, today, offer) => expect(pagesOffer(imported(read), today)).toEqual(offer));

  it.each([
    [['Recipes'], 5, 'Read 5 pages'],
    [['Reading list', 'Work'], 50, 'Read 7 pages'],
    [['Recipes', 'Reading list'], 15, 'Read 7 pages'],
    [[], 0, 'Read the pages'],
  ])('checking %j chooses %i pages: “%s” with 7 left today', (names, chosen, button) => {
    const folders = listedFolders(imported(10));
    expect(chosenPages(folders, new Set(names))).toBe(chosen);
    expect(readButton(chosen, pagesOffer(imported(10), 7))).toBe(button);
  });

  it('says what can be read, and why nothing can, with the file’s own limit', () => {
    expect(offerSentence(pagesOffer(imported(10), 7))).toBe(
      'Also read the pages in some folders. Quillon reads up to 40 more pages from this file, and you have 7 pages kept today left. Each page read counts as one.',
    );
    expect(offerSentence(pagesOffer(imported(49), null))).toBe('Also read the pages in some folders. Quillon reads up to 1 more page from this file. Each page read counts as one.');
    expect(noPagesSentence(pagesOffer(imported(80, 80), 3), 80)).toBe('This file has had its 80 pages read.');
    expect(noPagesSentence(pagesOffer(imported(10), 0), 50)).toBe('No pages kept today are left. Try tomorrow.');
  });

  it('lists only folders with a group, with what was read of them', () => {
    expect(listedFolders(imported(0)).map(folderLine)).toEqual(['Reading list · 12 bookmarks · 2 read', 'Recipes · 5 bookmarks', 'Work · 40 bookmarks']);
  });
});
