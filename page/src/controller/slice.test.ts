// The order the controller composes a window's slices in, and the faults of a window's table.
import { expect, test } from 'vitest';
import { type AnySlice, inNeedsOrder } from './slice';

const slice = (key: string, needs: string[] = []) => ({ key, needs }) as unknown as AnySlice;

test('every slice comes after the slices it needs', () => {
  const keys = inNeedsOrder([slice('home', ['ask', 'add']), slice('add', ['ask']), slice('ask')]).map((each) => each.key);
  expect(keys).toEqual(['ask', 'add', 'home']);
});

test.each([
  { name: 'a need the window does not hold', slices: [slice('pip', ['add'])], fault: 'The pip slice needs add, which this window does not hold' },
  { name: 'needs that go round', slices: [slice('a', ['b']), slice('b', ['a'])], fault: 'The slices\' needs go round: a -> b -> a' },
  { name: 'two slices under one key', slices: [slice('ask'), slice('ask')], fault: 'Two slices share a key' },
])('$name is a fault of the table', ({ slices, fault }) => {
  expect(() => inNeedsOrder(slices)).toThrow(fault);
});
