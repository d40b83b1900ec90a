import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { AnswerText, parseAnswer, plainAnswer } from './answer';

afterEach(cleanup);

test.each([
  ['One line.', [{ paragraph: [{ text: 'One line.' }] }]],
  ['First\n\n  \nSecond', [{ paragraph: [{ text: 'First' }] }, { paragraph: [{ text: 'Second' }] }]],
  ['- a\n- b\nafter\n- c', [
    { list: [[{ text: 'a' }], [{ text: 'b' }]] },
    { paragraph: [{ text: 'after' }] },
    { list: [[{ text: 'c' }]] },
  ]],
  ['-not a bullet', [{ paragraph: [{ text: '-not a bullet' }] }]],
  ['It moved to **April** [1].', [{ paragraph: [{ text: 'It moved to ' }, { bold: 'April' }, { cite: 1 }, { text: '.' }] }]],
  // Only one white-space character before a citation goes.
  ['Seen[12] and  [3]', [{ paragraph: [{ text: 'Seen' }, { cite: 12 }, { text: ' and ' }, { cite: 3 }] }]],
  ['**unclosed and [x] stay', [{ paragraph: [{ text: '**unclosed and [x] stay' }] }]],
])('%j is read as its blocks', (text, blocks) => {
  expect(parseAnswer(text)).toEqual(blocks);
});

test('the plain form keeps bold words and drops citations', () => {
  expect(plainAnswer('It moved to **April** [1], see [2].')).toBe('It moved to April, see.');
});

test('markup in an answer becomes text, never elements of its own', () => {
  const { container } = render(<AnswerText text={'<img src=x onerror=alert(1)> **<b>bold</b>**\n- <script>x</script>'} />);
  expect(container.querySelector('img, script, b')).toBeNull();
  expect(container.querySelector('strong')?.textContent).toBe('<b>bold</b>');
  expect(container.querySelector('li')?.textContent).toBe('<script>x</script>');
});

test('citations can be drawn by the caller', () => {
  const { container } = render(<AnswerText text="See [2]" cite={(n) => <a href={`#c${n}`}>{n}</a>} />);
  expect(container.querySelector('a')?.getAttribute('href')).toBe('#c2');
});
