import { describe, expect, test } from 'vitest';
import type { Memory, Project } from '../../api/records';
import { openProject, parentAfter, projectFacts } from './card-facts';
import { node } from './model';
import { fixtureMemory } from './model.test';

describe('a memory keeps the project it was reached from', () => {
  const p1 = node('p:1', 'project', 'One', { project: '1' });
  const p2 = node('p:2', 'project', 'Two', { project: '2' });
  const m1 = node('m1', 'memory', 'M1', { project: '1' });
  const m1b = node('m1b', 'memory', 'M1b', { project: '1' });
  const m2 = node('m2', 'memory', 'M2', { project: '2' });
  const area = node('a:w', 'area', 'Work');

  test.each([
    ['from its project', p1, null, m1, p1],
    ['from a sibling that had the parent', m1b, p1, m1, p1],
    ['from another project', p2, null, m1, null],
    ['from a memory reached directly', m1b, null, m1, null],
    ['from a sibling, into another project', m1b, p1, m2, null],
    ['a project has no parent', m1, p1, p2, null],
    ['nothing selected', area, null, null, null],
  ])('%s', (_, before, parentBefore, next, expected) => {
    expect(parentAfter(before, parentBefore, next)).toBe(expected);
  });

  test('the open project follows the card and its pair', () => {
    expect(openProject(p1, null)).toBe('p:1');
    expect(openProject(m1, p1)).toBe('p:1');
    expect(openProject(m1, null)).toBeNull();
    expect(openProject(area, null)).toBeNull();
  });
});

test('a project card counts its own memories, newest decisions first, each person once', () => {
  const maya = { id: 'u1', name: 'Maya' };
  const ola = { id: 'u2', name: 'Ola' };
  const project = { id: 'p1', lead: maya, team: [maya, ola] } as unknown as Project;
  const at = (m: Memory, sourceId: string) => ({ ...m, source: { ...m.source, id: sourceId } });
  const memories = [
    at(fixtureMemory('d-old', 'w', 'p1', 'claude', 9, 'decision'), 's1'),
    at(fixtureMemory('d-new', 'w', 'p1', 'claude', 1, 'decision'), 's1'),
    at(fixtureMemory('d-mid', 'w', 'p1', 'claude', 4, 'decision'), 's2'),
    at(fixtureMemory('d-older', 'w', 'p1', 'claude', 20, 'decision'), 's2'),
    at(fixtureMemory('f', 'w', 'p1', 'claude', 2, 'fact'), 's3'),
    at(fixtureMemory('elsewhere', 'w', 'p2', 'claude', 0, 'decision'), 's9'),
  ];
  const facts = projectFacts(project, memories);
  expect(facts.total).toBe(5);
  expect(facts.perKind).toEqual([
    { kind: 'decision', count: 4 },
    { kind: 'fact', count: 1 },
  ]);
  expect(facts.decisions.map((m) => m.id)).toEqual(['d-new', 'd-mid', 'd-old']);
  expect(facts.sources).toBe(3);
  expect(facts.people).toBe('Maya, Ola');
});
