import { expect, test } from 'vitest';
import { addressSwitches, isAskKey } from './quick-keys';

const press = (keys: Partial<{ altKey: boolean; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; code: string; key: string }>) => ({
  altKey: false,
  ctrlKey: false,
  metaKey: false,
  code: '',
  key: '',
  ...keys,
});

test.each([
  { name: 'Alt+Space', keys: { altKey: true, code: 'Space', key: ' ' }, asks: true },
  { name: 'Alt+Space on a layout that types another character', keys: { altKey: true, code: 'Space', key: '\u00a0' }, asks: true },
  { name: 'Ctrl+K', keys: { ctrlKey: true, code: 'KeyK', key: 'k' }, asks: true },
  { name: 'Cmd+K', keys: { metaKey: true, code: 'KeyK', key: 'k' }, asks: true },
  { name: 'Cmd+Shift+K', keys: { metaKey: true, shiftKey: true, code: 'KeyK', key: 'K' }, asks: true },
  { name: 'Ctrl with the K of another layout', keys: { ctrlKey: true, code: 'KeyL', key: 'k' }, asks: true },
  { name: 'K alone', keys: { code: 'KeyK', key: 'k' }, asks: false },
  { name: 'Space alone', keys: { code: 'Space', key: ' ' }, asks: false },
  { name: 'Ctrl+Space', keys: { ctrlKey: true, code: 'Space', key: ' ' }, asks: false },
  { name: 'Alt+K', keys: { altKey: true, code: 'KeyK', key: 'k' }, asks: false },
])('$name runs the ask key: $asks', ({ keys, asks }) => {
  expect(isAskKey(press(keys))).toBe(asks);
});

test('the address opens the panel or the add sheet only with a value', () => {
  expect(addressSwitches('?panel=1')).toEqual({ panel: true, add: false });
  expect(addressSwitches('?panel=&add=yes')).toEqual({ panel: false, add: true });
  expect(addressSwitches('?add')).toEqual({ panel: false, add: false });
  expect(addressSwitches('')).toEqual({ panel: false, add: false });
});
