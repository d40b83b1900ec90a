import { describe, expect, it } from 'vitest';
import { classify, extractNote, isWebAddress } from './intent';

describe('asking or saving, from the words alone', () => {
  it.each([
    ['', null],
    ['   ', null],
    ['What moved?', 'ask'],
    ['Ines moved the meeting', 'save'],
    ['Budget forecast pounds', 'ask'],
    ['Quarterly budget forecast in British pounds sterling', 'save'],
    ['remember?', 'save'],
    ['Remember the milk', 'save'],
    ['Notes from Tuesday', 'ask'],
    ['how far along is Atlas', 'ask'],
    ['Ines wants the deck', 'save'],
    ['The deck, is it ready', 'save'],
    ['Atlas ships Friday ?  ', 'ask'],
    ['मीटिंग शुक्रवार को है और बजट तैयार है', 'ask'],
    ['Save मीटिंग शुक्रवार को है', 'save'],
    ['Projects are late', 'save'],
  ])('%j reads as %s', (text, kind) => {
    expect(classify(text)).toBe(kind);
  });
});

describe('the note cut out of the words around it', () => {
  it.each([
    ['Note down that the review moved to Friday', 'The review moved to Friday', null, null],
    ['Project Atlas: send the deck', 'Send the deck', 'Atlas', null],
    ['For the project Big Launch : book the venue today', 'Book the venue today', 'Big Launch', null],
    ['Save this to my memory', '', null, 'empty'],
    ['Remember: it', '', null, 'empty'],
    ['please remember that Ines wants the forecast in pounds', 'Ines wants the forecast in pounds', null, null],
    ['Ines wants the forecast in pounds, save it to my cortel.', 'Ines wants the forecast in pounds', null, null],
    ['the deck is due Friday as a note', 'The deck is due Friday', null, null],
    ['Reminder: call Ines', 'Call Ines', null, 'short'],
    ['this: the venue is booked', 'The venue is booked', null, null],
    ['This venue is booked for Friday', 'This venue is booked for Friday', null, null],
    ['to the cortel that Atlas ships in May', 'Atlas ships in May', null, null],
    ['Remember project Atlas: ship it', 'Ship it', 'Atlas', 'short'],
    ['Notebooks are in the cupboard', 'Notebooks are in the cupboard', null, null],
    ['Meet Ines in the memory lane café', 'Meet Ines in the memory lane café', null, null],
  ])('%j gives %j', (text, note, project, check) => {
    expect(extractNote(text)).toEqual({ text: note, project, check });
  });
});

describe('a lone web address', () => {
  it.each([
    ['https://example.com/a?b=c', true],
    ['  HTTP://example.com  ', true],
    ['https://example.com and more', false],
    ['ftp://example.com', false],
    ['example.com', false],
  ])('%j is a link: %s', (text, link) => {
    expect(isWebAddress(text)).toBe(link);
  });
});
