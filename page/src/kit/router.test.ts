import { describe, expect, test } from 'vitest';
import { hashOf, parseHash, rememberedView, routeOf, withAliases, type Route } from './router';

describe('reading an address', () => {
  test.each([
    { hash: '#/doc/a%20b?x=1', route: { route: 'doc', arg: 'a b', q: { x: '1' } } },
    { hash: '#', route: { route: 'map', q: {} } },
    { hash: '', route: { route: 'map', q: {} } },
    { hash: '#/', route: { route: 'map', q: {} } },
    { hash: '#home', route: { route: 'home', q: {} } },
    { hash: '#/settings/company/members', route: { route: 'settings', arg: 'company', sub: 'members', q: {} } },
    { hash: '#/settings/apps/a%20b', route: { route: 'settings', arg: 'apps', sub: 'a%20b', q: {} } },
    { hash: '#/meeting/r1?t=1:05?ignored=1', route: { route: 'meeting', arg: 'r1', q: { t: '1:05' } } },
    { hash: '#/doc/%E0%A4%A', route: { route: 'doc', arg: '%E0%A4%A', q: {} } },
    { hash: '#/doc//x', route: { route: 'doc', sub: 'x', q: {} } },
  ])('$hash', ({ hash, route }) => {
    expect(parseHash(hash, 'map')).toEqual(route);
  });

  test('an empty address leads to the view remembered last: home only when storage says so', () => {
    const stored = (value: string | null) => ({ getItem: () => value });
    expect(rememberedView(stored('home'))).toBe('home');
    expect(rememberedView(stored('map'))).toBe('map');
    expect(rememberedView(stored('elsewhere'))).toBe('map');
    expect(rememberedView(stored(null))).toBe('map');
    expect(rememberedView({ getItem: () => { throw new Error('no storage'); } })).toBe('map');
    expect(parseHash('#', rememberedView(stored('home'))).route).toBe('home');
  });
});

describe('old names', () => {
  test.each([
    { hash: '#/ask?q=hello', route: { route: 'search', q: { q: 'hello' } } },
    { hash: '#/review/x', route: { route: 'check', arg: 'x', q: {} } },
    { hash: '#/connectors/slack/more', route: { route: 'settings', arg: 'tools', q: {} } },
    { hash: '#/connections', route: { route: 'settings', arg: 'tools', q: {} } },
    { hash: '#/admin', route: { route: 'settings', arg: 'company', q: {} } },
    { hash: '#/book', route: { route: 'settings', arg: 'about', q: {} } },
    { hash: '#/skills', route: { route: 'settings', arg: 'instructions', q: {} } },
    { hash: '#/routines', route: { route: 'settings', arg: 'updates', q: {} } },
    { hash: '#/projects/p1', route: { route: 'settings', arg: 'areas', q: {} } },
    { hash: '#/settings/apps/rec?x=1', route: { route: 'meetings', q: { x: '1' } } },
    { hash: '#/settings/apps/other', route: { route: 'settings', arg: 'apps', sub: 'other', q: {} } },
    { hash: '#/constructor', route: { route: 'constructor', q: {} } },
  ])('$hash', ({ hash, route }) => {
    expect(routeOf(hash, 'map')).toEqual(route);
  });

  test('a route without an old name stays as it was', () => {
    const route = { route: 'project', arg: 'p1', q: {} };
    expect(withAliases(route)).toBe(route);
  });
});

test('a route written back as a hash reads as the same route', () => {
  const routes: Route[] = [
    { route: 'map', q: {} },
    { route: 'doc', arg: 'a b/c', q: { x: '1' } },
    { route: 'settings', arg: 'company', sub: 'members', q: {} },
    { route: 'meeting', arg: 'r1', q: { t: '1:05' } },
  ];
  for (const route of routes) {
    expect(parseHash(hashOf(route), 'home')).toEqual(route);
  }
});
