import { describe, expect, test } from 'vitest';
import { heldPose, neutralPose } from '../../kit/figures/pose';
import { heldStagePose, sceneMoves, setupFrame, settleAfter, type SceneStage, type SceneTool } from './setup-frames';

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
});
