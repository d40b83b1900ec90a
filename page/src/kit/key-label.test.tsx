import { render } from '@testing-library/react';
import { describe, expect, test } from 'vitest';
import { KeyLabel, keyCaps } from './key-label';

describe('an accelerator as key caps', () => {
  test.each([
    ['Alt+Space', ['Alt', 'Space']],
    ['alt+space', ['Alt', 'Space']],
    ['CommandOrControl+Shift+K', ['Ctrl', 'Shift', 'K']],
    ['Shift+Control+KeyK', ['Ctrl', 'Shift', 'K']],
    ['Alt+Digit1', ['Alt', '1']],
    ['Super+F12', ['Super', 'F12']],
    ['Meta+ArrowUp', ['Super', '↑']],
    ['Ctrl++', ['Ctrl', '+']],
    ['Option+Numpad0', ['Alt', 'Num 0']],
    ['Ctrl+/', ['Ctrl', '/']],
    ['Escape', ['Esc']],
    ['', null],
    ['Ctrl+Shift', null],
    ['Ctrl+A+B', null],
    ['Ctrl+Banana', null],
    ['F25', null],
  ])('%s', (text, caps) => {
    expect(keyCaps(text)).toEqual(caps);
  });

  test('draws one cap per key, and unknown text as it is', () => {
    const { container, rerender } = render(<KeyLabel accelerator="Alt+Space" />);
    expect([...container.querySelectorAll('kbd')].map((cap) => cap.textContent)).toEqual(['Alt', 'Space']);
    rerender(<KeyLabel accelerator="Hyper+Q" />);
    expect(container.querySelectorAll('kbd')).toHaveLength(0);
    expect(container.textContent).toBe('Hyper+Q');
  });
});
