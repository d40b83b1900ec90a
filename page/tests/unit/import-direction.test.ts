// The arrows between the page's floors, read from every source file's imports. Bottom to top:
//   the api (the service) -> the api, and the plain helpers;
//   the kit (knows no service: formats, storage, the hash router, UI parts) -> the kit, and the
//     api's records as types only;
//   the bridge (the native side: transport, records, the bridge object, the host and its
//     adapters, the sign-in and sign-out bookkeeping) -> the bridge, the api, the kit;
//   the sources (automatic capture) -> the sources, the api, the kit and the bridge object;
//   the controller (the store, the slice mechanics and the app controller with the loaded data)
//     -> the controller, the api, the kit, the bridge;
//   the domain (what several features, or a feature and the shell, share) -> the domain and every
//     floor below it;
//   a feature -> its own folder, the domain and every floor below it;
//   the shell (the composition: the table of features, the roots, the sign-in gate, the frames and
//     the routes) -> anything, the features only from its table of features (the lines the window
//     shows before anyone is signed in stand in a file of their own, which the table shares).
// Nothing imports the shell but the page's entry (src/main.tsx). A feature never reaches into
// another feature's folder: a view that sits inside another is handed in by the shell's table,
// another feature's actions come through the slices it needs, and what two features need goes
// down to the domain.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { expect, test } from 'vitest';

const SRC = resolve(import.meta.dirname, '../../src');
const ENTRY = 'main.tsx';
const FEATURE_TABLE = ['shell/features.tsx', 'shell/first-views.tsx'];
const BRIDGE_OBJECT = 'bridge/native';
/** What every floor may use, the api too: plain helpers that import nothing of the page. */
const PLAIN_HELPERS = ['kit/storage', 'sources/redact'];

/** The floors each floor may import besides itself, bottom to top. */
const BELOW: Record<string, string[]> = {
  api: [],
  kit: ['api'],
  bridge: ['api', 'kit'],
  sources: ['api', 'kit', 'bridge'],
  controller: ['api', 'kit', 'bridge'],
  domain: ['api', 'kit', 'bridge', 'sources', 'controller'],
  features: ['api', 'kit', 'bridge', 'sources', 'controller', 'domain'],
  shell: ['api', 'kit', 'bridge', 'sources', 'controller', 'domain', 'features'],
};

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

interface Arrow {
  from: string;
  to: string;
  typeOnly: boolean;
}

/** Every relative import and re-export of a file, by the paths under src (a target outside src
 * starts with ".."). */
export function arrowsOf(file: string, text: string): Arrow[] {
  const arrows: Arrow[] = [];
  const found = [
    ...text.matchAll(/\b(import|export)\s+(type\s+)?(?:[^'";]*?\s+from\s+)?['"]([^'"]+)['"]/g),
    ...text.matchAll(/\b(import)\((\s*)['"]([^'"]+)['"]\)/g),
  ];
  for (const [, , type, named] of found) {
    if (!named!.startsWith('.')) continue;
    arrows.push({ from: relative(SRC, file), to: relative(SRC, resolve(dirname(file), named!)), typeOnly: Boolean(type) });
  }
  return arrows;
}

const withoutExtension = (path: string) => path.replace(/\.tsx?$/, '');
const isTest = (path: string) => /\.test\.tsx?$/.test(path);

/** Why an arrow goes the wrong way, or null when it may be there. */
export function wrongWay({ from, to, typeOnly }: Arrow): string | null {
  const [floor, feature] = from.split('/');
  const [toFloor, toFeature] = to.split('/');
  if (to.startsWith('..')) return isTest(from) ? null : 'the page\'s code imports nothing from outside src';
  if (PLAIN_HELPERS.includes(withoutExtension(from))) return 'a plain helper imports nothing of the page';
  if (from === ENTRY) return null;
  if (toFloor === 'shell' && floor !== 'shell') return 'nothing imports the shell but the entry';
  if (PLAIN_HELPERS.includes(withoutExtension(to))) return null;
  if (!(floor! in BELOW)) return `${floor} is no floor of the page`;
  if (floor === 'features' && toFloor === 'features') return toFeature === feature ? null : 'a feature never reaches into another feature';
  if (floor === toFloor) return null;
  if (floor === 'shell' && toFloor === 'features') return FEATURE_TABLE.includes(from) ? null : 'the shell meets the features only in its table of features';
  if (!BELOW[floor!]!.includes(toFloor!)) {
    return `the ${floor} may not import the ${toFloor}`;
  }
  if (floor === 'kit' && !typeOnly) return 'the kit knows no service: it imports only the kit and api record types';
  if (floor === 'sources' && toFloor === 'bridge' && withoutExtension(to) !== BRIDGE_OBJECT) return 'the sources reach the bridge only through the bridge object';
  if (toFloor === 'domain' && withoutExtension(to) === 'domain/slices' && floor !== 'domain') return 'only the domain\'s shared views take the slices the domain names';
  return null;
}

test('every import runs down the floors: features -> domain -> controller, sources, bridge, kit and api, with the shell on top', () => {
  const arrows = sourceFiles(SRC).flatMap((file) => arrowsOf(file, readFileSync(file, 'utf8')));
  const wrong = arrows.flatMap((arrow) => {
    const why = wrongWay(arrow);
    return why === null ? [] : [`${arrow.from} -> ${arrow.to}: ${why}`];
  });
  expect(wrong).toEqual([]);
});

test.each([
  ['shell/header.tsx', 'features/home/Home', false, 'the shell meets the features only in its table of features'],
  ['shell/features.tsx', 'features/home/Home', false, null],
  ['shell/features.tsx', 'features/ask/slice', false, null],
  ['shell/first-views.tsx', 'features/signin/SignInScreen', false, null],
  ['shell/gate.tsx', 'features/signin/SignInScreen', false, 'the shell meets the features only in its table of features'],
  ['shell/gate.tsx', 'bridge/host', false, null],
  ['main.tsx', 'shell/features', false, null],
  ['features/home/Home.tsx', 'shell/features', false, 'nothing imports the shell but the entry'],
  ['features/home/Home.test.tsx', 'shell/features', false, 'nothing imports the shell but the entry'],
  ['features/ask/ChatPanel.tsx', 'shell/router', false, 'nothing imports the shell but the entry'],
  ['domain/ask-box/AskBox.tsx', 'shell/features', true, 'nothing imports the shell but the entry'],
  ['controller/controller.tsx', 'shell/features', true, 'nothing imports the shell but the entry'],
  ['bridge/host.tsx', 'shell/main-root', false, 'nothing imports the shell but the entry'],
  ['features/home/Home.tsx', 'features/ask/ChatPanel', false, 'a feature never reaches into another feature'],
  ['features/home/Home.tsx', 'features/home/to-check', false, null],
  ['features/home/Home.tsx', 'domain/to-check/rows', false, null],
  ['features/home/Home.tsx', 'controller/controller', false, null],
  ['features/home/Home.tsx', 'domain/slices', false, 'only the domain\'s shared views take the slices the domain names'],
  ['features/home/Home.tsx', '../tests/unit/windows', false, 'the page\'s code imports nothing from outside src'],
  ['features/home/Home.test.tsx', '../tests/unit/windows', false, null],
  ['kit/empty.tsx', 'api/client', false, 'the kit knows no service: it imports only the kit and api record types'],
  ['kit/people.tsx', 'api/records', true, null],
  ['kit/router.ts', 'kit/storage', false, null],
  ['kit/empty.tsx', 'domain/apps/apps', false, 'the kit may not import the domain'],
  ['api/client.ts', 'bridge/native', false, 'the api may not import the bridge'],
  ['api/unfinished.ts', 'kit/storage', false, null],
  ['kit/storage.ts', 'kit/format', false, 'a plain helper imports nothing of the page'],
  ['api/unfinished.ts', 'kit/toast', false, 'the api may not import the kit'],
  ['bridge/window-text.ts', 'sources/redact', false, null],
  ['bridge/host.tsx', 'sources/removed-secrets', false, 'the bridge may not import the sources'],
  ['bridge/host.tsx', 'domain/setup/service', true, 'the bridge may not import the domain'],
  ['bridge/host.tsx', 'controller/types', true, 'the bridge may not import the controller'],
  ['sources/watch.ts', 'bridge/native', false, null],
  ['sources/watch.ts', 'bridge/host', false, 'the sources reach the bridge only through the bridge object'],
  ['sources/watch.ts', 'domain/setup/service', false, 'the sources may not import the domain'],
  ['controller/controller.tsx', 'bridge/host', false, null],
  ['controller/controller.tsx', 'domain/recording/live-hub', false, 'the controller may not import the domain'],
  ['controller/types.ts', 'domain/recording/slice', true, 'the controller may not import the domain'],
  ['controller/controller.tsx', 'domain/to-check/rows', false, 'the controller may not import the domain'],
  ['controller/cortels.ts', 'features/home/slice', true, 'the controller may not import the features'],
  ['domain/ask-box/AskBox.tsx', 'kit/router', false, null],
  ['domain/ask-box/AskBox.tsx', 'controller/controller', false, null],
  ['domain/to-check/compact.tsx', 'features/home/to-check', true, 'the domain may not import the features'],
  ['domain/setup/service.ts', 'sources/folder-sync', false, null],
  ['shell/loader.ts', 'domain/to-check/rows', false, null],
])('%s -> %s (types only: %s) is refused for %j', (from, to, typeOnly, why) => {
  expect(wrongWay({ from, to, typeOnly })).toBe(why);
});

test('imports are read across lines, as types, re-exports and dynamic imports', () => {
  const file = join(SRC, 'shell/x.ts');
  const text = "import {\n  a,\n  b,\n} from '../kit/a';\nimport type { T } from './t';\nexport { c } from '../api/c';\nconst m = import('../features/home/Home');\nimport { w } from '../../tests/unit/windows';\nimport 'vitest';";
  expect(arrowsOf(file, text)).toEqual([
    { from: 'shell/x.ts', to: 'kit/a', typeOnly: false },
    { from: 'shell/x.ts', to: 'shell/t', typeOnly: true },
    { from: 'shell/x.ts', to: 'api/c', typeOnly: false },
    { from: 'shell/x.ts', to: '../tests/unit/windows', typeOnly: false },
    { from: 'shell/x.ts', to: 'features/home/Home', typeOnly: false },
  ]);
});

// Each feature's slice names the other slices whose actions it calls in `needs`; its views reach
// them only through `useSlice` of their own feature, which hands over exactly those. The domain
// floor declares the slices every window holds (the window's recording) the same way, in its
// folders' slice.ts.
interface SliceDeclaration {
  feature: string;
  key: string;
  needs: string[];
}

/** The slices declared on a floor (src/features or src/domain), read from each folder's slice.ts;
 * `feature` is the folder's name. */
function declaredSlices(floor: 'features' | 'domain'): SliceDeclaration[] {
  return readdirSync(join(SRC, floor), { withFileTypes: true }).flatMap((entry) => {
    const path = join(SRC, floor, entry.name, 'slice.ts');
    if (!entry.isDirectory() || !existsSync(path)) return [];
    const text = readFileSync(path, 'utf8');
    const key = /\bkey:\s*'([^']+)'/.exec(text)?.[1] ?? '';
    const needs = [...(/\bneeds:\s*\[([^\]]*)\]/.exec(text)?.[1] ?? '').matchAll(/'([^']+)'/g)].map((match) => match[1]!);
    return [{ feature: entry.name, key, needs }];
  });
}

/** Every slice named by key in a file: `useSlice('ask')`, `SliceState<'ask'>` and the like. */
export function slicesNamedIn(text: string): { how: string; key: string }[] {
  return [...text.matchAll(/\b(useSlice\(|Slice(?:State|Actions|Face|View)<)\s*'([^']+)'/g)].map((match) => ({
    how: match[1]!.startsWith('useSlice') ? 'useSlice' : 'type',
    key: match[2]!,
  }));
}

/** Why a feature's file may not name a slice, or null when it may. */
export function wrongSlice(feature: string, slice: SliceDeclaration | undefined, named: { how: string; key: string }): string | null {
  if (!slice) return `${feature} has no slice.ts`;
  if (named.key === slice.key) return null;
  if (named.how === 'useSlice') return 'a view takes its own feature\'s slice; the slices it needs come with it';
  return slice.needs.includes(named.key) ? null : `${feature} does not name ${named.key} in its needs`;
}

/** A circle among the needs, as the keys round it, or null. */
export function needsCircle(slices: SliceDeclaration[]): string[] | null {
  const byKey = new Map(slices.map((slice) => [slice.key, slice]));
  const done = new Set<string>();
  const visit = (key: string, path: string[]): string[] | null => {
    if (path.includes(key)) return [...path.slice(path.indexOf(key)), key];
    if (done.has(key)) return null;
    for (const need of byKey.get(key)?.needs ?? []) {
      const circle = visit(need, [...path, key]);
      if (circle) return circle;
    }
    done.add(key);
    return null;
  };
  for (const slice of slices) {
    const circle = visit(slice.key, []);
    if (circle) return circle;
  }
  return null;
}

const everySlice = () => [...declaredSlices('features'), ...declaredSlices('domain')];

test('each slice names itself after its folder and needs only slices that exist, with no circle among the needs', () => {
  const slices = everySlice();
  const keys = new Set(slices.map((slice) => slice.key));
  expect(slices.filter((slice) => slice.key !== slice.feature).map((slice) => slice.feature)).toEqual([]);
  expect(slices.flatMap((slice) => slice.needs.filter((need) => !keys.has(need)).map((need) => `${slice.key} needs ${need}`))).toEqual([]);
  expect(needsCircle(slices)).toBeNull();
});

test('a feature uses only its own slice and the slices it needs', () => {
  const slices = new Map(declaredSlices('features').map((slice) => [slice.feature, slice]));
  const wrong = sourceFiles(join(SRC, 'features')).flatMap((file) => {
    const feature = relative(join(SRC, 'features'), file).split('/')[0]!;
    return slicesNamedIn(readFileSync(file, 'utf8')).flatMap((named) => {
      const why = wrongSlice(feature, slices.get(feature), named);
      return why === null ? [] : [`${relative(SRC, file)} names ${named.key}: ${why}`];
    });
  });
  expect(wrong).toEqual([]);
});

test('the controller reaches no feature, not even through types', () => {
  const arrows = new Map<string, string[]>();
  for (const file of sourceFiles(SRC)) {
    for (const arrow of arrowsOf(file, readFileSync(file, 'utf8'))) {
      const from = arrow.from.replace(/\.tsx?$/, '');
      arrows.set(from, [...(arrows.get(from) ?? []), arrow.to.replace(/\.tsx?$/, '')]);
    }
  }
  const reached = new Set<string>();
  const walk = (file: string) => {
    if (reached.has(file)) return;
    reached.add(file);
    for (const next of arrows.get(file) ?? []) walk(next);
  };
  for (const file of sourceFiles(join(SRC, 'controller'))) {
    if (!/\.test\.tsx?$/.test(file)) walk(relative(SRC, file).replace(/\.tsx?$/, ''));
  }
  expect([...reached].filter((file) => file.startsWith('features/'))).toEqual([]);
});

test.each([
  ['maps', { feature: 'maps', key: 'maps', needs: ['home'] }, { how: 'useSlice', key: 'maps' }, null],
  ['maps', { feature: 'maps', key: 'maps', needs: ['home'] }, { how: 'useSlice', key: 'home' }, 'a view takes its own feature\'s slice; the slices it needs come with it'],
  ['maps', { feature: 'maps', key: 'maps', needs: ['home'] }, { how: 'type', key: 'home' }, null],
  ['maps', { feature: 'maps', key: 'maps', needs: ['home'] }, { how: 'type', key: 'ask' }, 'maps does not name ask in its needs'],
  ['signin', undefined, { how: 'useSlice', key: 'ask' }, 'signin has no slice.ts'],
])('%s naming %j (%j) is refused for %j', (feature, slice, named, why) => {
  expect(wrongSlice(feature, slice, named)).toBe(why);
});

test('slices are read by key, and a circle among the needs is found', () => {
  expect(slicesNamedIn("const { ask } = useSlice('knowledge');\ntype T = SliceState<'ask'>['thread'];")).toEqual([
    { how: 'useSlice', key: 'knowledge' },
    { how: 'type', key: 'ask' },
  ]);
  const slice = (key: string, needs: string[]) => ({ feature: key, key, needs });
  expect(needsCircle([slice('a', ['b']), slice('b', ['c']), slice('c', [])])).toBeNull();
  expect(needsCircle([slice('a', ['b']), slice('b', ['c']), slice('c', ['a'])])).toEqual(['a', 'b', 'c', 'a']);
});

test('the domain floor reaches only the slices it names in one place, and never a feature\'s own', () => {
  const declared = [...(/DOMAIN_SLICES = \[([^\]]*)\]/.exec(readFileSync(join(SRC, 'domain/slices.ts'), 'utf8'))?.[1] ?? '').matchAll(/'([^']+)'/g)].map(
    (match) => match[1]!,
  );
  const keys = new Set(everySlice().map((slice) => slice.key));
  expect(declared.filter((key) => !keys.has(key))).toEqual([]);
  const wrong = sourceFiles(join(SRC, 'domain')).flatMap((file) =>
    slicesNamedIn(readFileSync(file, 'utf8')).flatMap((named) =>
      named.how === 'useSlice' || !declared.includes(named.key) ? [`${relative(SRC, file)} names ${named.key}`] : [],
    ),
  );
  expect(wrong).toEqual([]);
});

// A view takes its own feature's slice and, through it, the slices it needs; the one way to take
// several slices at once, `useWithSlices`, is the domain's, for the slices it names in one place.
const SLICES_TOGETHER = /\b(?:useWithSlices|withSlices)\b/;
const DOMAIN_SLICES_FILE = 'domain/slices.ts';

/** Why a file may not take several slices at once as it does, or null when it may. */
export function wrongTogether(path: string, text: string): string | null {
  if (path === 'controller/controller.tsx' || !SLICES_TOGETHER.test(text)) return null;
  if (path !== DOMAIN_SLICES_FILE) return 'only the domain takes several slices at once';
  const calls = [...text.matchAll(/\buseWithSlices\(([^)]*)\)/g)];
  return calls.every((call) => call[1]!.trim() === 'DOMAIN_SLICES') ? null : 'the domain takes only the slices it names in DOMAIN_SLICES';
}

test('only the domain takes several slices at once, and only those it names', () => {
  const wrong = sourceFiles(SRC).flatMap((file) => {
    const path = relative(SRC, file);
    const why = wrongTogether(path, readFileSync(file, 'utf8'));
    return why === null ? [] : [`${path}: ${why}`];
  });
  expect(wrong).toEqual([]);
});

test.each([
  ['features/home/Home.tsx', "const { settings } = useWithSlices(['settings']);", 'only the domain takes several slices at once'],
  ['features/home/Home.tsx', "import { useWithSlices as all } from '../../controller/controller';", 'only the domain takes several slices at once'],
  ['features/home/Home.tsx', "const { home } = useSlice('home');", null],
  ['domain/to-check/compact.tsx', "const d = useWithSlices(['home']);", 'only the domain takes several slices at once'],
  ['domain/slices.ts', 'return useWithSlices(DOMAIN_SLICES);', null],
  ['domain/slices.ts', "return useWithSlices([...DOMAIN_SLICES, 'settings']);", 'the domain takes only the slices it names in DOMAIN_SLICES'],
])('%s with %j is refused for %j', (path, text, why) => {
  expect(wrongTogether(path, text)).toBe(why);
});
