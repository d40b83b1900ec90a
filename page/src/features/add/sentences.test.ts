// The sentences the uploads' actions word from what the service answers.
import { expect, test } from 'vitest';
import type { UploadState } from '../../api/records';
import { linkLabel, unfinishedSentence } from './uploads';

test('a link is named without its scheme and a final slash', () => {
  expect(linkLabel('https://example.com/guide/')).toBe('example.com/guide');
  expect(linkLabel('HTTP://example.com')).toBe('example.com');
});

test('uploads that did not finish are told of once, by name or by count', () => {
  const stopped = (name: string, kind: UploadState['kind']) => ({ name, kind }) as UploadState;
  expect(unfinishedSentence([])).toBeNull();
  expect(unfinishedSentence([stopped('plan.pdf', 'file')])).toBe('plan.pdf didn’t finish uploading. Choose it again in Add to carry on.');
  expect(unfinishedSentence([stopped('standup.m4a', 'recording')])).toBe(
    'standup.m4a didn’t finish uploading. Upload it again from Record to carry on.',
  );
  expect(unfinishedSentence([stopped('a', 'file'), stopped('b', 'file')])).toBe('2 uploads didn’t finish. Choose them again in Add to carry on.');
});
