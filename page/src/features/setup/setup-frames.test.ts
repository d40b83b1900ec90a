import { describe, expect, test } from 'vitest';
import { heldPose, neutralPose } from '../../kit/figures/pose';
import { cablePieces, heldStagePose, sceneMoves, setupFrame, settleAfter, type SceneStage, type SceneTool } from './setup-frames';

const tool = (id: string, state: SceneTool['state']): SceneTool => ({ id, name: id, state, logo: null });

describe('the set-up scene', () => {
  test.each([
    [false, false, true],
    [false, true, false],
    [true, false, false],
    [null, false, false],
  ] as const)('calm %s with reduced motion %s moves: %s', (calm, reduced, moves) => {
    expect(sceneMoves(calm, reduced)).toBe(moves);
  });

  test.each([
    ['looking', [], heldPose('look')],
    ['choosing', [], { ...neutralPose, gaze: { x: -0.5, y: 0.8 } }],
    ['connecting', [], heldPose('think')],
    ['drafting', [], heldPose('think')],
    ['connected', [tool('a', 'connected')], neutralPose],
    ['connected', [tool('a', 'connected'), tool('b', 'failed')], heldPose('oops')],
    ['about', [], neutralPose],
    ['oops', [], heldPose('oops')],
    ['waiting', [], heldPose('wave')],
  ] as const)('held still on %s, Pip keeps its pose', (stage, tools, pose) => {
    expect(heldStagePose(stage, tools)).toEqual(pose);
    expect(setupFrame(stage, tools, 0, false).pose).toEqual(pose);
  });

  const tiles = [tool('cc', 'connected'), tool('codex', 'failed'), tool('cursor', 'aside'), tool('ag', 'found')];
  const look = (parts: Map<string, { transform: string; opacity?: number }>, name: string) => parts.get(name)!;

  test('held still, each tile shows its state at once', () => {
    const { parts, ring } = setupFrame('connected', tiles, 0, false);
    expect(ring).toBe(54);
    // Connected: solid cable and the tick.
    expect(look(parts, 'cable-solid:0').opacity).toBe(1);
    expect(look(parts, 'tick:0').opacity).toBe(1);
    // Failed: the loose cable with its plug drooping, no tick.
    expect(look(parts, 'cable-loose:1').opacity).toBe(1);
    expect(look(parts, 'plug:1').transform).toContain('translate(0px, 14px)');
    expect(look(parts, 'tick:1').opacity).toBe(0);
    // Aside: higher and faded.
    expect(look(parts, 'tile:2')).toEqual({ transform: 'translate(0px, -18px) scale(1)', opacity: 0.4 });
    // Found: in front at full opacity, unplugged, the plug lying flat, no tick.
    expect(look(parts, 'tile:3')).toEqual({ transform: 'translate(0px, 0px) scale(1)', opacity: 1 });
    expect(look(parts, 'cable-loose:3').opacity).toBe(1);
    expect(look(parts, 'cable-solid:3').opacity).toBe(0);
    expect(look(parts, 'plug:3').transform).toContain('translate(0px, 0px)');
    expect(look(parts, 'tick:3').opacity).toBe(0);
  });

  test.each(['looking', 'choosing', 'connected', 'about', 'oops', 'waiting'] as SceneStage[])(
    'a moving %s scene settles on the parts it draws held still',
    (stage) => {
      const moving = setupFrame(stage, tiles, settleAfter + 5, true).parts;
      const still = setupFrame(stage, tiles, 0, false).parts;
      expect(moving).toEqual(still);
    },
  );

  test('the About-you notes have landed in the held "about" scene and are hidden on other stages', () => {
    expect(setupFrame('about', [], 0, false).parts.get('note:2')!.opacity).toBe(1);
    expect(setupFrame('connected', [], 0, false).parts.get('note:2')!.opacity).toBe(0);
  });

  test('only a moving "connecting" scene turns the ring', () => {
    const tools = [tool('cc', 'connecting')];
    expect(setupFrame('connecting', tools, 0.6, true).ring).toBeCloseTo(54 + 90);
    expect(setupFrame('connecting', tools, 0.6, false).ring).toBe(54);
  });

  test('crates of projects left out stand 14 higher at 0.4; the others in place', () => {
    const { parts } = setupFrame('choosing', [], 0, false, { out: [false, true] });
    expect(look(parts, 'crate:0')).toEqual({ transform: 'translate(0px, 0px) scale(1)', opacity: 1 });
    expect(look(parts, 'crate:1')).toEqual({ transform: 'translate(0px, -14px) scale(1)', opacity: 0.4 });
  });

  test.each([
    // seconds since the tile began to pop in, its scale
    [-0.1, 0],
    [0, 0],
    [0.35, 1],
    [5, 1],
  ])('a tile %f s into its pop is drawn at scale %f, whatever the stage’s time', (age, scale) => {
    const { parts } = setupFrame('connected', [tool('cc', 'connected')], 7, true, { arrived: [age] });
    expect(look(parts, 'tile:0').transform).toBe(`translate(0px, 0px) scale(${scale})`);
  });

  test('part way into its pop a tile goes past its size before it settles', () => {
    const scales = [0.2, 0.25, 0.3].map((age) => Number(/scale\(([\d.]+)\)/.exec(look(setupFrame('connected', [tool('cc', 'connected')], 7, true, { arrived: [age] }).parts, 'tile:0').transform)![1]));
    expect(Math.max(...scales)).toBeGreaterThan(1);
  });

  test('each connecting tool’s dotted cable is drawn from the socket in its turn, 1.4 s apart', () => {
    const tools = [tool('cc', 'connecting'), tool('codex', 'connecting')];
    const drawn = (t: number, k: number, moving = true) =>
      Array.from({ length: cablePieces }, (_, n) => look(setupFrame('connecting', tools, t, moving).parts, `cable-dotted:${k}:${n}`).opacity);
    // Half way through the first tool's turn: its first half drawn, the second tool's not begun.
    expect(drawn(0.7, 0)).toEqual([1, 1, 1, 1, 0, 0, 0, 0]);
    expect(drawn(0.7, 1)).toEqual(Array(cablePieces).fill(0));
    expect(drawn(2.1, 1)).toEqual([1, 1, 1, 1, 0, 0, 0, 0]);
    expect(drawn(0, 1, false)).toEqual(Array(cablePieces).fill(1));
  });
});
