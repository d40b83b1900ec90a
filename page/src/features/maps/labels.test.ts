import { describe, expect, test } from 'vitest';
import { candidates, cutText, freeArea, largestFreeRect, Placer, placeProjectLabel, type Rect } from './labels';

describe('largest free rectangle', () => {
  const stage = (covers: Rect[]) => freeArea(800, 600, 40, covers);

  test.each<[string, Rect[], number, Rect]>([
    ['no covers: the band-to-bottom area', [], 1, { x: 0, y: 52, w: 800, h: 548 }],
    // A foot line along the bottom cuts the height.
    ['a foot line', [{ x: 0, y: 570, w: 800, h: 30 }], 1, { x: 0, y: 52, w: 800, h: 512 }],
    // Zoom buttons in the bottom right: a tall box prefers the left of them, a wide one the top.
    ['zoom buttons, tall box', [{ x: 740, y: 300, w: 40, h: 120 }], 0.5, { x: 0, y: 52, w: 734, h: 548 }],
    ['zoom buttons, wide box', [{ x: 740, y: 300, w: 40, h: 120 }], 4, { x: 0, y: 52, w: 800, h: 242 }],
  ])('%s', (_, covers, aspect, expected) => {
    expect(largestFreeRect(stage(covers), aspect)).toEqual(expected);
  });

  test('the top band is at least 52 px', () => {
    expect(freeArea(100, 100, 0, []).bounds.y).toBe(52);
    expect(freeArea(100, 100, 70, []).bounds.y).toBe(78);
  });
});

describe('placer', () => {
  const box = { x: 200, y: 200, w: 10, h: 10 };

  test('candidate places', () => {
    expect(candidates(box, 40, 12, 7, 4)).toEqual({
      above: { x: 183, y: 181, w: 44, h: 14 },
      below: { x: 183, y: 214, w: 44, h: 14 },
      right: { x: 214, y: 198, w: 44, h: 14 },
      left: { x: 152, y: 198, w: 44, h: 14 },
    });
  });

  test('takes the first clear place, then avoids dots, then falls back', () => {
    const placer = new Placer(freeArea(800, 600, 0, []));
    const c = candidates(box, 40, 12, 7, 4);
    expect(placer.place({ owner: 'a', places: [c.below, c.above] })).toEqual(c.below);
    // The second label may not overlap the first, taken place grown by 6 and 2.
    expect(placer.place({ owner: 'b', places: [c.below, c.above] })).toEqual(c.above);
    placer.addDot('dot', { x: 214, y: 198, w: 4, h: 4 });
    expect(placer.place({ owner: 'c', places: [c.right] })).toBeNull();
    expect(placer.place({ owner: 'c', places: [c.right], fallbacks: [c.right] })).toEqual(c.right);
  });

  test('a label may cover its own patch but not another one; forced labels always get a place', () => {
    const placer = new Placer(freeArea(800, 600, 0, []));
    placer.addPatch('p1', { x: 150, y: 150, w: 100, h: 100 });
    const c = candidates(box, 40, 12, 7, 4);
    expect(placer.find({ owner: 'p1', places: [c.below] })).toEqual(c.below);
    expect(placer.find({ owner: 'p2', places: [c.below] })).toBeNull();
    expect(placer.find({ owner: 'p2', places: [{ x: -50, y: 0, w: 10, h: 10 }], forced: true })).toEqual({ x: -50, y: 0, w: 10, h: 10 });
  });

  test('nothing goes into the top band or onto a cover', () => {
    const placer = new Placer(freeArea(800, 600, 0, [{ x: 180, y: 210, w: 60, h: 30 }]));
    const c = candidates({ x: 200, y: 40, w: 10, h: 10 }, 40, 12, 7, 4);
    expect(placer.clear(c.above)).toBe(false);
    expect(placer.clear(candidates(box, 40, 12, 7, 4).below)).toBe(false);
  });

  const project = { box, owner: 'p', nameWidth: 60, countWidth: 40, nameHeight: 16, countHeight: 14.5, emphasised: false, highlighted: false };

  test.each([
    ['wide view, room for two lines', 800, false, 2],
    ['narrow view gets one line', 500, false, 1],
    ['narrow view, selected project', 500, true, 2],
  ])('%s', (_, viewWidth, emphasised, lines) => {
    const placer = new Placer(freeArea(viewWidth, 600, 0, []));
    expect(placeProjectLabel(placer, { ...project, viewWidth, emphasised })?.lines).toBe(lines);
  });

  test('a two-line label with no free place becomes one line', () => {
    const placer = new Placer(freeArea(800, 600, 0, []));
    // Dots right above and below the name leave room for one line only.
    placer.addDot('x', { x: 205, y: 165, w: 2, h: 2 });
    placer.addDot('x', { x: 205, y: 240, w: 2, h: 2 });
    placer.addDot('x', { x: 270, y: 190, w: 2, h: 2 });
    placer.addDot('x', { x: 140, y: 190, w: 2, h: 2 });
    expect(placeProjectLabel(placer, { ...project, viewWidth: 800 })?.lines).toBe(1);
  });

  test.each([
    ['short', 10, 'short'],
    ['a rather long project name', 10, 'a rather…'],
  ])('cutText(%j, %i)', (text, n, cut) => expect(cutText(text, n)).toBe(cut));
});
