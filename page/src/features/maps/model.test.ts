import { describe, expect, test } from 'vitest';
import type { Memory } from '../../api/records';
import {
  areaDirection,
  buildModel,
  byAreaLayout,
  dotScale,
  dotStep,
  jitter,
  type MapModel,
  normalise,
  overTimeLayout,
  RADIUS,
  replayCutoff,
  RING_RADIUS,
  shownAtCutoff,
} from './model';

const NOW = Date.parse('2026-12-16T12:00:00Z');
const DAY = 86_400_000;

export function fixtureMemory(id: string, area: string, project: string | null, app = 'claude', ago = 3, kind: Memory['kind'] = 'fact'): Memory {
  return {
    id,
    kind,
    text: `memory ${id}`,
    area: { id: `area-${area}`, slug: area, name: area, color: 'blue' },
    project: project ? { id: project, slug: project, name: project } : null,
    source: { app },
    recordedAt: new Date(NOW - ago * DAY).toISOString(),
  } as Memory;
}

export function fixtureModel(
  areas: string[],
  projects: [string, string][],
  memories: Memory[],
): MapModel {
  return buildModel({
    areas: areas.map((slug) => ({ slug, name: slug.toUpperCase() })),
    projects: projects.map(([id, area]) => ({ id, name: `Project ${id}`, area: { slug: area } as never })),
    memories,
    shown: memories.map((m) => m.id),
    now: NOW,
    appName: (app) => app,
  });
}

const angle = (a: number[], b: number[]) => {
  const [x, y] = [normalise(a as never), normalise(b as never)];
  return Math.acos(Math.min(1, x[0] * y[0] + x[1] * y[1] + x[2] * y[2]));
};

describe('hash', () => {
  test('jitter stays in [0, 1) and is fixed per id', () => {
    expect(jitter('')).toBe((2166136261 % 10000) / 10000);
    expect(jitter('m1')).toBe(jitter('m1'));
  });
});

describe('model', () => {
  test('nodes and edges: no app node for the product itself, memories without a project join their area', () => {
    const model = fixtureModel(
      ['work', 'home'],
      [['p1', 'work']],
      [fixtureMemory('m1', 'work', 'p1', 'claude'), fixtureMemory('m2', 'home', null, 'app')],
    );
    expect(model.nodes.map((n) => n.id)).toEqual(['a:work', 'a:home', 'p:p1', 'x:claude', 'add', 'm1', 'm2']);
    const edges = model.edges.map((e) => `${e.a.id}>${e.b.id}:${e.type}`);
    expect(edges).toEqual(['a:work>p:p1:part', 'p:p1>m1:part', 'x:claude>m1:src', 'a:home>m2:part']);
    expect(model.byId.get('p:p1')!.ago).toBe(3);
  });

  test('only the memories the map names are shown', () => {
    const m = [fixtureMemory('m1', 'work', null), fixtureMemory('m2', 'work', null)];
    const model = buildModel({ areas: [{ slug: 'work', name: 'W' }], projects: [], memories: m, shown: ['m2', 'gone'], now: NOW, appName: (a) => a });
    expect(model.nodes.filter((n) => n.kind === 'memory').map((n) => n.id)).toEqual(['m2']);
  });
});

describe('sphere layout', () => {
  test('one area sits at the equator', () => {
    expect(areaDirection(0, 1)[1]).toBe(0);
    const model = fixtureModel(['work'], [], [fixtureMemory('m1', 'work', null)]);
    expect(model.byId.get('a:work')!.p3![1]).toBeCloseTo(0, 10);
    expect(Math.hypot(...model.byId.get('a:work')!.p3!)).toBeCloseTo(RADIUS * 1.04);
  });

  test('one project and no loose memories sits on its area direction', () => {
    const model = fixtureModel(['work', 'home'], [['p1', 'work']], [fixtureMemory('m1', 'work', 'p1'), fixtureMemory('m2', 'work', 'p1')]);
    const area = model.byId.get('a:work')!.p3!;
    const project = model.byId.get('p:p1')!.p3!;
    expect(angle(area, project)).toBeCloseTo(0, 6);
    expect(Math.hypot(...project)).toBeCloseTo(218.5);
  });

  test('projects of one area keep apart and inside the cap', () => {
    const ms = [...Array(30)].map((_, i) => fixtureMemory(`m${i}`, 'work', `p${i % 3}`));
    const model = fixtureModel(['work', 'home'], [['p0', 'work'], ['p1', 'work'], ['p2', 'work']], ms);
    const [a, b] = [model.byId.get('p:p0')!.p3!, model.byId.get('p:p1')!.p3!];
    expect(angle(a, b)).toBeGreaterThan(model.byId.get('p:p0')!.spread);
    for (const m of model.nodes.filter((n) => n.kind === 'memory'))
      expect(Math.hypot(...m.p3!)).toBeGreaterThanOrEqual(RADIUS * 0.9 - 1e-9);
  });

  test.each([
    [1, 0.07, 1],
    [285, 0.07, 1],
    [1000, Math.sqrt(1.4 / 1000), Math.sqrt(1.4 / 1000) / 0.07],
    [100000, Math.sqrt(1.4 / 100000), 0.4],
  ])('%i memories: step %f, dot scale %f', (n, step, scale) => {
    expect(dotStep(n)).toBeCloseTo(step, 10);
    expect(dotScale(dotStep(n))).toBeCloseTo(scale, 10);
  });

  test('app nodes and add share the outer ring evenly', () => {
    const model = fixtureModel(['work'], [], [fixtureMemory('m1', 'work', null, 'claude')]);
    const [app, add] = [model.byId.get('x:claude')!, model.byId.get('add')!];
    expect([app.x, app.y].map((v) => +v.toFixed(6))).toEqual([+(Math.cos(-Math.PI / 2 + Math.PI / 2) * RING_RADIUS).toFixed(6), +(Math.sin(0) * RING_RADIUS).toFixed(6)]);
    expect(Math.hypot(add.x, add.y)).toBeCloseTo(RING_RADIUS);
    expect(add.x).toBeCloseTo(-RING_RADIUS);
  });
});

describe('flat layouts', () => {
  const model = fixtureModel(
    ['work', 'home'],
    [['p1', 'work']],
    [fixtureMemory('m1', 'work', 'p1', 'claude', 60), fixtureMemory('m2', 'home', null, 'claude', 0)],
  );

  test('by area: anchors, one project an eighth turn past the half, memories around', () => {
    const places = byAreaLayout(model);
    expect(places.get('a:work')).toEqual({ x: -250, y: -190 });
    expect(places.get('a:home')).toEqual({ x: 250, y: -190 });
    const p = places.get('p:p1')!;
    expect(p.x).toBeCloseTo(-250 + Math.cos((3 * Math.PI) / 4) * 78);
    expect(p.y).toBeCloseTo(-190 + Math.sin((3 * Math.PI) / 4) * 78);
    expect(Math.hypot(places.get('m1')!.x - p.x, places.get('m1')!.y - p.y)).toBeCloseTo(16 + 5.2);
    expect(places.has('add')).toBe(false);
  });

  test('over time: age runs left to right, one row per area', () => {
    const places = overTimeLayout(model);
    expect(places.get('a:work')).toEqual({ x: -590, y: -180 });
    expect(places.get('a:home')).toEqual({ x: -590, y: -60 });
    expect(Math.abs(places.get('m1')!.x - -500)).toBeLessThanOrEqual(6);
    expect(Math.abs(places.get('m2')!.x - 500)).toBeLessThanOrEqual(6);
    expect(places.get('p:p1')!.x).toBe(-500);
  });

  test.each([
    [0, 60, ['m1']],
    [60, 0, ['m1', 'm2']],
  ])('replay at slider %i: cutoff %i shows %j', (slider, cutoff, ids) => {
    expect(replayCutoff(slider)).toBe(cutoff);
    expect(shownAtCutoff(model, cutoff).map((n) => n.id)).toEqual(ids);
  });
});
