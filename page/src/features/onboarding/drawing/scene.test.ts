import { describe, expect, test } from 'vitest';
import { DOT_LIMIT, project, ringPosition, spherePoint, toolSlot } from './geometry';
import { type Story, frame, newScene, tell } from './scene';

const story = (change: Partial<Story> = {}): Story => ({
  stage: 'who',
  dots: 12,
  who: 'personal',
  company: '',
  tools: [],
  kinds: [],
  typed: 0,
  areas: [],
  streaming: [],
  arrivals: [],
  read: false,
  focus: null,
  waiting: false,
  done: false,
  ...change,
});

/** A random source that always says the middle, so every run draws the same. */
const middle = () => 0.5;

describe('the first-run drawing', () => {
  test('the sphere’s points lie on the unit sphere, and the front of it faces the viewer', () => {
    for (let i = 0; i < DOT_LIMIT; i += 1) expect(Math.hypot(...Object.values(spherePoint(i)))).toBeCloseTo(1, 9);
    expect(project({ x: 0, y: 0, z: 1 }, 0).depth).toBeGreaterThan(0.9);
    expect(project({ x: 0, y: 0, z: -1 }, 0).depth).toBeLessThan(-0.9);
    expect(ringPosition(toolSlot(0, 1)).x).toBeGreaterThan(90);
  });

  test('the core and its glow come with the first story, and the first dot 300 ms later', () => {
    const scene = newScene(middle);
    tell(scene, story(), 1000);
    const atOnce = frame(scene, 1100, false);
    expect(atOnce.core.r).toBeGreaterThan(0);
    expect(atOnce.glow.opacity).toBeGreaterThan(0);
    expect(scene.dots[0]?.born).toBe(1300);
    expect(frame(scene, 1299, false).frontDots.length + frame(scene, 1299, false).backDots.length).toBe(0);
    const later = frame(scene, 1400, false);
    expect(later.frontDots.length + later.backDots.length).toBeGreaterThan(0);
  });

  test.each([
    ['ten arrivals add 30 dots', 40, 70],
    ['never beyond 96 in all', 80, 96],
  ])('%s', (_, dots, drawn) => {
    const scene = newScene(middle);
    tell(scene, story({ stage: 'bring', dots }), 0);
    tell(scene, story({ stage: 'bring', dots, tools: ['drive'], arrivals: Array(10).fill('drive') }), 5000);
    expect(scene.dots).toHaveLength(drawn);
    expect(scene.dots.filter((dot) => dot.app === 'drive')).toHaveLength(Math.min(30, drawn - dots));
  });

  test('a removed tool fades out over 300 ms and comes back in its new slot', () => {
    const scene = newScene(middle);
    tell(scene, story({ stage: 'tools', tools: ['gpt', 'claude'] }), 0);
    frame(scene, 3000, false);
    tell(scene, story({ stage: 'tools', tools: ['claude'] }), 3000);
    const fading = frame(scene, 3150, false).tools.find((tool) => tool.id === 'gpt');
    expect(fading?.opacity).toBeCloseTo(0.5, 1);
    expect(frame(scene, 3310, false).tools.map((tool) => tool.id)).toEqual(['claude']);
    tell(scene, story({ stage: 'tools', tools: ['claude', 'gpt'] }), 4000);
    expect(scene.tools.find((tool) => tool.id === 'gpt')?.slot).toBeCloseTo(toolSlot(1, 2));
  });

  test('a company shows three people, who leave within 600 ms of a switch to a personal cortel', () => {
    const scene = newScene(middle);
    tell(scene, story({ who: 'company' }), 0);
    expect(frame(scene, 2000, false).people).toHaveLength(3);
    tell(scene, story({ who: 'personal' }), 2000);
    expect(frame(scene, 2300, false).people.length).toBe(3);
    expect(frame(scene, 2601, false).people).toHaveLength(0);
  });

  test('with reduced motion nothing moves between story changes', () => {
    const scene = newScene(Math.random);
    tell(scene, story({ stage: 'about', dots: 26, tools: ['claude'], kinds: [3], typed: 40 }), 0);
    const first = frame(scene, 0, true);
    expect(frame(scene, 500, true)).toEqual(first);
    expect(first.motes).toEqual([]);
  });

  test('a done story sends one saved mote into the core and then gathers the dots on the kinds', () => {
    const scene = newScene(middle);
    tell(scene, story({ stage: 'connect', dots: 48, focus: 'claude' }), 0);
    frame(scene, 3000, false);
    tell(scene, story({ stage: 'connect', dots: 60, focus: 'claude', done: true }), 3000);
    expect(frame(scene, 3500, false).motes.filter((mote) => mote.saved)).toHaveLength(1);
    expect(frame(scene, 3000 + 1100 + 1400, false).kinds).toHaveLength(5);
  });
});
