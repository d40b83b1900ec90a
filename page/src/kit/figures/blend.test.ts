import { expect, test } from 'vitest';
import { blendParts, mixTransform } from './blend';

test.each([
  ['translate(0px, 0px) scale(1)', 'translate(10px, -20px) scale(2)', 0.5, 'translate(5px, -10px) scale(1.5)'],
  ['translate(0px, 0px) scale(1)', 'translate(10px, -20px) scale(2)', 0, 'translate(0px, 0px) scale(1)'],
  ['translate(0px, 0px) rotate(-6deg) scale(1.1)', 'translate(8px, 4px) rotate(0deg) scale(0.95)', 0.5, 'translate(4px, 2px) rotate(-3deg) scale(1.025)'],
  // Another form cannot be mixed: the new one at once.
  ['translate(0px, 0px)', 'translate(10px, 10px) scale(2)', 0.5, 'translate(10px, 10px) scale(2)'],
  ['translate(1e-7px, 0px)', 'translate(1px, 0px)', 0.5, 'translate(0.5px, 0px)'],
])('%s to %s at %f', (from, to, u, mixed) => {
  expect(mixTransform(from, to, u)).toBe(mixed);
});

test('parts blend their opacity; a part new to the frame shows as it is; the end is the new frame', () => {
  const from = new Map([['a', { transform: 'translateY(0px)', opacity: 1 }], ['b', { transform: 'translateY(0px)' }]]);
  const to = new Map([
    ['a', { transform: 'translateY(-14px)', opacity: 0.4 }],
    ['b', { transform: 'translateY(10px)' }],
    ['c', { transform: 'scale(2)', opacity: 0 }],
  ]);
  expect(Object.fromEntries(blendParts(from, to, 0.5))).toEqual({
    a: { transform: 'translateY(-7px)', opacity: 0.7 },
    b: { transform: 'translateY(5px)' },
    c: { transform: 'scale(2)', opacity: 0 },
  });
  expect(blendParts(from, to, 1)).toEqual(to);
});
