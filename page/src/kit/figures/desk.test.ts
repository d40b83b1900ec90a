import { describe, expect, test } from 'vitest';
import { areaOf, crateCells, crateLabel, crateLayout, crateRows, crateSize, deskPoint, deskScale, deskTop, labelChars } from './desk';

describe('crates', () => {
  test.each([
    // n, rows, size, height, cells
    [1, 1, 104, 44, [[0, 0]]],
    [3, 2, 92, 40, [[0, 0], [0, 1], [1, 0]]],
    // The last row holds one crate: the centre of four comes first.
    [7, 4, 66, 28, [[0, 0], [0, 1], [1, 0], [0, 2], [1, 1], [2, 0], [1, 2]]],
    [21, 6, 50, 20, null],
  ] as const)('%i projects take %i rows of %i-unit crates', (n, rows, size, height, cells) => {
    expect(crateRows(n)).toBe(rows);
    expect(crateSize(rows)).toEqual({ size, height, pitch: size + height + 44 });
    const got = crateCells(n);
    expect(got).toHaveLength(n);
    expect(new Set(got.map(({ i, j }) => `${i},${j}`)).size).toBe(n);
    if (cells) expect(got.map(({ i, j }) => [i, j])).toEqual(cells);
  });

  test('the last row fills from its centre outwards', () => {
    // Eight crates: a full triangle of three rows and two of the fourth row's four cells.
    expect(crateCells(8).slice(6).map(({ i, j }) => [i, j])).toEqual([[1, 2], [2, 1]]);
    expect(crateCells(10).slice(6).map(({ i, j }) => [i, j])).toEqual([[1, 2], [2, 1], [0, 3], [3, 0]]);
  });

  test('no projects draw no crates', () => {
    expect(crateLayout(0, 400)).toEqual([]);
  });

  test.each([1, 3, 7, 21])('the first of %i crates clears the lowest thing above it by 18', (n) => {
    const lowest = 405.5;
    const [first] = crateLayout(n, lowest);
    const back = deskPoint(first!.x - first!.size / 2, first!.y - first!.size / 2, deskTop + first!.height);
    expect(back.y).toBeCloseTo(lowest + 18, 6);
  });

  test('a shift moves the whole layout by desk units', () => {
    const plain = crateLayout(5, 400);
    const moved = crateLayout(5, 400, { x: 20, y: 150 });
    expect(moved.map(({ x, y }) => [x - 20, y - 150])).toEqual(plain.map(({ x, y }) => [x, y]));
  });

  test.each([
    [1, 25],
    [2, 15],
    [4, 13],
    [6, 11],
  ])('a plate with %i rows holds %i characters a line', (rows, chars) => {
    expect(labelChars(rows)).toBe(chars);
  });

  test.each([
    ['Launch', 13, ['Launch']],
    ['  Website   redesign ', 13, ['Website', 'redesign']],
    ['Q3 board pack', 13, ['Q3 board pack']],
    // Three long words: the first line, then the rest joined and cut.
    ['Infrastructure modernisation programme', 13, ['Infrastructu…', 'modernisatio…']],
    ['Hiring plan for the new office', 11, ['Hiring plan', 'for the ne…']],
    ['', 13, []],
  ])('the crate named %j on plates of %i characters', (name, chars, lines) => {
    const got = crateLabel(name, chars);
    expect(got).toEqual(lines);
    for (const line of got) expect(line.length).toBeLessThanOrEqual(chars);
  });

  test('a project without an area takes the areas in turn by its position', () => {
    expect([0, 1, 2, 3, 4].map((n) => areaOf(null, n))).toEqual(['product', 'growth', 'clients', 'company', 'product']);
    expect(areaOf('clients', 0)).toBe('clients');
    expect(areaOf('elsewhere', 1)).toBe('growth');
  });
});

test.each([
  // shown at, cards, labels, compact
  [1.2, 1, 1, false],
  [1, 1, 1, false],
  [0.8, 1.25, 1.25, false],
  [0.7, 1 / 0.7, 1.35, false],
  [0.5, 1.8, 1.35, false],
  [0.49, 1.8, 1.35, true],
  [0.3, 1.8, 1.35, true],
])('a desk shown at %f: cards ×%f, labels ×%f, compact %s', (shown, card, label, compact) => {
  const scale = deskScale(shown);
  expect(scale.card).toBeCloseTo(card, 6);
  expect(scale.label).toBeCloseTo(label, 6);
  expect(scale.compact).toBe(compact);
});
