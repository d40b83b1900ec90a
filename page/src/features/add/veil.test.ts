import { describe, expect, it } from 'vitest';
import { dragKind, droppedText, filesAndFolders, firstAddress, foldersSentence, tooLargeSentence, unreadSentence } from './veil';

describe('what a drag carries and what its drop adds', () => {
  it.each([
    [['Files', 'text/uri-list'], 'files'],
    [['text/plain', 'text/uri-list'], 'link'],
    [['text/plain'], 'text'],
    [['text/html'], null],
  ])('%j is %s', (types, kind) => expect(dragKind(types)).toBe(kind));

  it.each([
    ['# a comment\n\nhttps://example.com/a\r\nhttps://example.com/b', 'https://example.com/a'],
    ['#only comments', null],
  ])('the first address of %j', (list, address) => expect(firstAddress(list)).toBe(address));

  it.each([
    ['# from the browser\nhttps://example.com/plan', 'Plan', { link: 'https://example.com/plan' }],
    ['', '  https://example.com/x  ', { link: 'https://example.com/x' }],
    ['file:///home/maya/a.txt', 'Ines wants pounds', { note: 'Ines wants pounds' }],
    ['', 'https://example.com and more', { note: 'https://example.com and more' }],
    ['', '   ', null],
  ])('%j with text %j adds %j', (list, plain, dropped) => expect(droppedText(list, plain)).toEqual(dropped));

  it.each([
    [1, 'A folder can’t be added this way. Open it and drop the files inside.'],
    [3, '3 folders can’t be added this way. Open it and drop the files inside.'],
  ])('%i dropped folders', (count, sentence) => expect(foldersSentence(count)).toBe(sentence));

  it.each([
    [['gone.txt'], 'Quillon couldn’t read gone.txt, so it wasn’t added.'],
    [['a', 'b', 'c'], 'Quillon couldn’t read 3 of the dropped files, so they weren’t added.'],
  ])('unread %j', (names, sentence) => expect(unreadSentence(names)).toBe(sentence));

  it('a file too large to drop in', () =>
    expect(tooLargeSentence('film.mkv')).toBe('film.mkv is over 256 MB, too large to drop in. Choose it in Add instead.'));
});

describe('a drop of a folder with files', () => {
  it('counts the folder and keeps the files', () => {
    const file = (name: string) => new File(['x'], name);
    const item = (name: string, directory: boolean) => ({
      kind: 'file',
      webkitGetAsEntry: () => ({ isDirectory: directory }),
      getAsFile: () => file(name),
    });
    const dropped = { items: [item('Photos', true), item('a.pdf', false), { kind: 'string' }, item('b.txt', false)], files: [] };
    const { files, folders } = filesAndFolders(dropped as unknown as DataTransfer);
    expect([files.map((f) => f.name), folders]).toEqual([['a.pdf', 'b.txt'], 1]);
  });
});
