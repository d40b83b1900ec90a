import { describe, expect, it } from 'vitest';
import { noteBack, otherAction, otherKey, readBox, typedAfter, withWords } from './box-kind';
import { mentionAt, pickProject, projectsMatching } from './mention';

describe('what the box does with its text', () => {
  it.each([
    ['remember?', null, 'save', 'empty', 'ask'],
    ['https://example.com/plan', 'save', 'link', null, null],
    ['what moved?', null, 'ask', null, 'save'],
    ['what moved?', 'save', 'save', 'short', 'ask'],
    ['Ines moved the meeting', null, 'save', null, 'ask'],
    ['', 'save', null, null, null],
  ] as const)('%j with the override %s is %s', (text, override, kind, check, other) => {
    const reading = readBox(text, override);
    expect([reading.kind, reading.note?.check ?? null, otherAction(reading.kind)?.to ?? null]).toEqual([kind, check, other]);
  });

  it.each([
    ['mac', '⌘↵', 'Meta+Enter'],
    ['linux', 'Ctrl+Enter', 'Control+Enter'],
    ['windows', 'Ctrl+Enter', 'Control+Enter'],
  ] as const)('the other action on %s is %s', (platform, label, shortcut) => {
    expect(otherKey(platform)).toEqual({ label, shortcut });
  });

  it.each([
    ['Ines wants pounds', 'Ines wants pounds', ''],
    ['Ines wants pounds and more', 'Ines wants pounds', 'and more'],
    ['Ines wants pounds   also', 'Ines wants pounds', 'also'],
  ])('after saving %j, the box keeps %j', (current, sent, left) => expect(typedAfter(current, sent)).toBe(left));

  it.each([
    ['Lunch at noon', '', 'Lunch at noon'],
    ['Lunch at noon', 'and then', 'Lunch at noon\nand then'],
  ])('a failed save of %j with %j typed meanwhile', (note, typed, box) => expect(noteBack(note, typed)).toBe(box));

  it.each([
    ['', 'hello there', 'hello there'],
    ['Remember   ', 'the milk', 'Remember the milk'],
  ])('words heard after %j', (current, words, box) => expect(withWords(current, words)).toBe(box));
});

describe('a project named with “@”', () => {
  const projects = [{ name: 'Atlas' }, { name: 'Big Launch' }, { name: 'Launchpad' }, { name: 'Budget' }];
  it.each([
    ['@', 1, { start: 0, query: '' }],
    ['ask @lau', 8, { start: 4, query: 'lau' }],
    ['mail@lau', 8, null],
    ['@big la', 7, { start: 0, query: 'big la' }],
    ['@a\nb', 4, null],
  ])('%j at %i', (text, caret, mention) => expect(mentionAt(text, caret)).toEqual(mention));

  it.each([
    ['', ['Atlas', 'Big Launch', 'Launchpad', 'Budget']],
    ['lau', ['Big Launch', 'Launchpad']],
    ['B', ['Big Launch', 'Budget']],
    ['x', []],
  ])('the query %j lists %j', (query, names) => expect(projectsMatching(projects, query).map((p) => p.name)).toEqual(names));

  it('picking puts the name and a space where the mention was', () => {
    expect(pickProject('ask @lau about it', { start: 4, query: 'lau' }, 8, 'Launchpad')).toEqual({ text: 'ask Launchpad  about it', caret: 14 });
  });
});
