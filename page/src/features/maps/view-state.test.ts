import { describe, expect, test } from 'vitest';
import { fixtureMemory, fixtureModel } from './model.test';
import { node } from './model';
import { arriveMemories, arriveSource, carryOver, filtersForFlight, hitTest, type Marker, paneFilter, projectOrder, stepProject } from './view-state';

describe('hit test', () => {
  const a = node('a', 'memory', 'A');
  const b = node('b', 'memory', 'B');
  const marker = (n: typeof a, x: number, depth: number, r = 4): Marker => ({ node: n, x, y: 0, r, depth });

  test.each<[string, Marker[], number, string | null]>([
    ['inside a dot beats a near miss that is nearer the eye', [marker(a, 0, 0.9), marker(b, 9, 0)], 9, 'b'],
    ['both inside: the one clearly in front wins', [marker(a, 0, 0.9, 10), marker(b, 2, 0.2, 10)], 2, 'a'],
    ['both inside at the same depth: the nearer wins', [marker(a, 0, 0.5, 10), marker(b, 4, 0.52, 10)], 3, 'b'],
    ['things on the back are ignored', [marker(a, 0, -0.5)], 0, null],
    ['a small dot still takes a 12 px circle', [marker(a, 0, 0, 2)], 11, 'a'],
  ])('%s', (_, markers, px, expected) => {
    expect(hitTest(px, 0, markers, null)?.id ?? null).toBe(expected);
  });

  test('outside the area filter, then label boxes, then the smallest patch', () => {
    const p1 = node('p1', 'project', 'P1');
    const p2 = node('p2', 'project', 'P2');
    const m = { ...marker(a, 0, 0), node: { ...a, area: 'home' } };
    expect(hitTest(0, 0, [m], 'work')).toBeNull();
    expect(hitTest(0, 0, [], null, [{ node: p1, r: { x: -5, y: -5, w: 10, h: 10 } }])?.id).toBe('p1');
    const patches = [
      { node: p1, x: 0, y: 0, r: 50 },
      { node: p2, x: 10, y: 0, r: 20 },
    ];
    expect(hitTest(5, 0, [], null, [], patches)?.id).toBe('p2');
  });
});

describe('a new model keeps what happened meanwhile', () => {
  test('fresh marks, notes, groups, fresh memories and arrived apps carry over', () => {
    const old = fixtureModel(['work'], [['p1', 'work']], [fixtureMemory('m1', 'work', 'p1')]);
    old.byId.get('m1')!.fresh = 5;
    const app = node('x:new1', 'app', 'report.pdf', { note: 'Found 1 thing. It waits in To check.', group: 'g1', fresh: 7 });
    old.nodes.push(app);
    old.byId.set(app.id, app);
    const arrived = { ...node('m9', 'memory', 'new', { area: 'work', project: 'p1', fresh: 7, p3: [1, 2, 3] }) };
    old.nodes.push(arrived);
    old.byId.set('m9', arrived);
    old.edges.push({ a: app, b: arrived, type: 'src' });
    app.adj.push(arrived);
    arrived.adj.push(app);
    // A fresh memory whose project went away does not come along.
    const orphan = node('m8', 'memory', 'orphan', { area: 'gone', project: 'gone', fresh: 7 });
    old.nodes.push(orphan);
    old.byId.set('m8', orphan);

    const next = fixtureModel(['work'], [['p1', 'work']], [fixtureMemory('m1', 'work', 'p1')]);
    carryOver(old, next);
    expect(next.byId.get('m1')!.fresh).toBe(5);
    expect(next.byId.get('x:new1')!.group).toBe('g1');
    expect(next.byId.get('m9')!.adj.map((n) => n.id).sort()).toEqual(['p:p1', 'x:new1']);
    expect(next.byId.has('m8')).toBe(false);
  });
});

describe('flying to a node', () => {
  const target = node('m1', 'memory', 'x', { area: 'home', ago: 10 });
  test.each([
    [{ area: 'work', kind: null, cutoff: 0 }, { area: null, kind: null, cutoff: 0 }],
    [{ area: 'home', kind: 'fact', cutoff: 5 }, { area: 'home', kind: 'fact', cutoff: 5 }],
    [{ area: null, kind: null, cutoff: 30 }, { area: null, kind: null, cutoff: 0 }],
  ])('%j becomes %j', (filters, expected) => expect(filtersForFlight(target, filters)).toEqual(expected));
});

describe('keyboard order and the pane filter', () => {
  const model = fixtureModel(
    ['work', 'home'],
    [['small', 'work'], ['big', 'work'], ['h', 'home']],
    [fixtureMemory('m1', 'work', 'big'), fixtureMemory('m2', 'work', 'big'), fixtureMemory('m3', 'work', 'small')],
  );
  const order = projectOrder(model);

  test('area order, then most memories, wrapping both ways', () => {
    expect(order.map((n) => n.id)).toEqual(['p:big', 'p:small', 'p:h']);
    expect(stepProject(order, null, false)?.id).toBe('p:h');
    expect(stepProject(order, order[2]!, true)?.id).toBe('p:big');
  });

  test('selected memory reports its project; else area filter', () => {
    expect(paneFilter(model, model.byId.get('m3')!, null)).toEqual({ project: 'small', area: 'work', label: 'Project small' });
    expect(paneFilter(model, null, 'home')).toEqual({ project: null, area: 'home', label: 'HOME' });
    expect(paneFilter(model, null, null)).toBeNull();
  });
});

describe('arrivals', () => {
  test.each([
    ['claude', 'x:claude', 1],
    ['file', 'x:new3', 2],
    ['web', 'x:new3', 2],
  ])('a %s arrival lands on %s', (app, id, apps) => {
    const model = fixtureModel(['work'], [['p1', 'work']], [fixtureMemory('m1', 'work', 'p1', 'claude')]);
    const source = arriveSource(model, 'report.pdf', app, 3, 1000);
    expect(source.id).toBe(id);
    expect(source.fresh).toBe(1000);
    expect(model.nodes.filter((n) => n.kind === 'app')).toHaveLength(apps);
    const [item] = arriveMemories(model, source, [fixtureMemory('m2', 'work', 'p1', app)], 1000);
    expect(item!.adj.map((n) => n.id).sort()).toEqual(['p:p1', id].sort());
    expect(arriveMemories(model, source, [fixtureMemory('m2', 'work', 'p1', app)], 1000)).toEqual([]);
  });
});
