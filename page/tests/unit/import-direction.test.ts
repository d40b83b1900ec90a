// The arrows between the page's floors, read from every source file's imports:
//   a feature -> its own folder, the domain, the shell, the kit, the service's api, the shared sources;
//   the domain (what several features share) -> the domain, the kit, the api, the sources and the
//     shell's bridge and plumbing, never a feature nor the shell's composition (the shell files
//     whose code pulls in a feature, directly or through other shell files);
//   the shell -> the shell, the domain, the kit, the api, the sources; the features only from its
//     table of features (the quick bar's window is handed its slices from it);
//   the sources -> the api, the kit and the shell's bridge object;
//   the kit -> the kit, and the api's records as types only (the kit knows no service);
//   the api -> the api, and the kit's storage helpers (which import nothing of the page).
// A feature never reaches into another feature's folder: a view that sits inside another is
// handed in by the shell's table, another feature's actions come through the slices it needs,
// and what two features need goes down to the domain.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { expect, test } from 'vitest';

const SRC = resolve(import.meta.dirname, '../../src');
const FEATURE_TABLE = 'shell/features.tsx';
const BRIDGE_OBJECT = 'shell/native.ts';
/** What every floor may use, the api too: plain helpers that import nothing of the page. */
const PLAIN_HELPERS = ['kit/storage'];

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

/** Every import and re-export of a file that names another file of the page, by its path under src. */
export function arrowsOf(file: string, text: string): Arrow[] {
  const arrows: Arrow[] = [];
  const found = [
    ...text.matchAll(/\b(import|export)\s+(type\s+)?(?:[^'";]*?\s+from\s+)?['"]([^'"]+)['"]/g),
    ...text.matchAll(/\b(import)\((\s*)['"]([^'"]+)['"]\)/g),
  ];
  for (const [, , type, named] of found) {
    if (!named!.startsWith('.')) continue;
    const target = relative(SRC, resolve(dirname(file), named!));
    if (target.startsWith('..')) continue;
    arrows.push({ from: relative(SRC, file), to: target, typeOnly: Boolean(type) });
  }
  return arrows;
}

const withoutExtension = (path: string) => path.replace(/\.tsx?$/, '');

/** The shell's composition: the shell files whose code (not only their types) pulls in a feature,
 * directly or through other shell files. */
export function compositionOf(arrows: Arrow[]): Set<string> {
  const composition = new Set<string>();
  const codeArrows = arrows.filter((arrow) => !arrow.typeOnly && arrow.from.startsWith('shell/'));
  let grew = true;
  while (grew) {
    grew = false;
    for (const { from, to } of codeArrows) {
      const file = withoutExtension(from);
      if (composition.has(file) || !(to.startsWith('features/') || composition.has(withoutExtension(to)))) continue;
      composition.add(file);
      grew = true;
    }
  }
  return composition;
}

/** Why an arrow goes the wrong way, or null when it may be there; `composition` holds the shell's
 * composition files, without their extension. */
export function wrongWay({ from, to, typeOnly }: Arrow, composition: Set<string>): string | null {
  const [floor, feature] = from.split('/');
  const [toFloor, toFeature] = to.split('/');
  if (PLAIN_HELPERS.includes(withoutExtension(from))) return 'a plain helper imports nothing of the page';
  if (floor === 'main.tsx' || floor === toFloor && floor !== 'features') return null;
  switch (floor) {
    case 'api':
      return PLAIN_HELPERS.includes(withoutExtension(to)) ? null : 'the api imports only the api and the plain helpers';
    case 'kit':
      return toFloor === 'api' && typeOnly ? null : 'the kit knows no service: it imports only the kit and api record types';
    case 'sources':
      return toFloor === 'api' || toFloor === 'kit' || to.replace(/\.tsx?$/, '') === BRIDGE_OBJECT.replace(/\.ts$/, '')
        ? null
        : 'the sources import only the api, the kit and the bridge object';
    case 'domain':
      if (toFloor === 'features') return 'the domain never imports a feature';
      if (toFloor === 'shell') return composition.has(withoutExtension(to)) ? 'the domain never imports the shell\'s composition' : null;
      return ['api', 'kit', 'sources'].includes(toFloor!) ? null : `the domain may not import ${toFloor}`;
    case 'shell':
      if (toFloor === 'api' || toFloor === 'kit' || toFloor === 'sources' || toFloor === 'domain') return null;
      return toFloor === 'features' && from === FEATURE_TABLE ? null : 'the shell meets the features only in its table of features';
    case 'features':
      if (toFloor === 'features') return toFeature === feature ? null : 'a feature never reaches into another feature';
      return ['api', 'domain', 'kit', 'shell', 'sources'].includes(toFloor!) ? null : `a feature may not import ${toFloor}`;
    default:
      return `${floor} is no floor of the page`;
  }
}

test('every import runs feature -> domain -> api and kit, with the shell composing, never back', () => {
  const arrows = sourceFiles(SRC).flatMap((file) => arrowsOf(file, readFileSync(file, 'utf8')));
  const composition = compositionOf(arrows);
  const wrong = arrows.flatMap((arrow) => {
    const why = wrongWay(arrow, composition);
    return why === null ? [] : [`${arrow.from} -> ${arrow.to}: ${why}`];
  });
  expect(wrong).toEqual([]);
});

test.each([
  ['shell/header.tsx', 'features/home/Home', false, 'the shell meets the features only in its table of features'],
  ['shell/features.tsx', 'features/home/Home', false, null],
  ['shell/features.tsx', 'features/ask/slice', false, null],
  ['features/home/Home.tsx', 'features/ask/ChatPanel', false, 'a feature never reaches into another feature'],
  ['features/home/Home.tsx', 'features/home/to-check', false, null],
  ['kit/empty.tsx', 'api/client', false, 'the kit knows no service: it imports only the kit and api record types'],
  ['kit/people.tsx', 'api/records', true, null],
  ['api/client.ts', 'shell/native', false, 'the api imports only the api and the plain helpers'],
  ['api/unfinished.ts', 'kit/storage', false, null],
  ['kit/storage.ts', 'kit/format', false, 'a plain helper imports nothing of the page'],
  ['api/unfinished.ts', 'kit/toast', false, 'the api imports only the api and the plain helpers'],
  ['sources/watch.ts', 'shell/native', false, null],
  ['sources/watch.ts', 'shell/host', false, 'the sources import only the api, the kit and the bridge object'],
  ['features/home/Home.tsx', 'domain/to-check/rows', false, null],
  ['domain/to-check/compact.tsx', 'features/home/to-check', true, 'the domain never imports a feature'],
  ['domain/ask-box/AskBox.tsx', 'shell/router', false, null],
  ['domain/ask-box/AskBox.tsx', 'shell/features', true, "the domain never imports the shell's composition"],
  ['domain/setup/service.ts', 'sources/folder-sync', false, null],
  ['shell/loader.ts', 'domain/to-check/groups', false, null],
  ['sources/watch.ts', 'domain/setup/service', false, 'the sources import only the api, the kit and the bridge object'],
  ['kit/empty.tsx', 'domain/apps/apps', false, 'the kit knows no service: it imports only the kit and api record types'],
])('%s -> %s (types only: %s) is refused for %j', (from, to, typeOnly, why) => {
  expect(wrongWay({ from, to, typeOnly }, new Set(['shell/features', 'shell/app-root']))).toBe(why);
});

test('the composition is the shell files whose code reaches a feature, however far', () => {
  const arrow = (from: string, to: string, typeOnly = false) => ({ from, to, typeOnly });
  const arrows = [
    arrow('shell/features.tsx', 'features/home/Home'),
    arrow('shell/app-root.tsx', 'shell/features'),
    arrow('shell/entry.tsx', 'shell/app-root'),
    arrow('shell/controller/controller.tsx', 'shell/features', true),
    arrow('shell/router.ts', 'kit/cut'),
    arrow('domain/ask-box/AskBox.tsx', 'shell/features'),
  ];
  expect([...compositionOf(arrows)].sort()).toEqual(['shell/app-root', 'shell/entry', 'shell/features']);
});

test('imports are read across lines, as types, re-exports and dynamic imports', () => {
  const file = join(SRC, 'shell/x.ts');
  const text = "import {\n  a,\n  b,\n} from '../kit/a';\nimport type { T } from './t';\nexport { c } from '../api/c';\nconst m = import('../features/home/Home');\nimport 'vitest';";
  expect(arrowsOf(file, text)).toEqual([
    { from: 'shell/x.ts', to: 'kit/a', typeOnly: false },
    { from: 'shell/x.ts', to: 'shell/t', typeOnly: true },
    { from: 'shell/x.ts', to: 'api/c', typeOnly: false },
    { from: 'shell/x.ts', to: 'features/home/Home', typeOnly: false },
  ]);
});

// Each feature's slice names the other slices whose actions it calls in `needs`; its views reach
// them only through `useSlice` of their own feature, which hands over exactly those.
interface SliceDeclaration {
  feature: string;
  key: string;
  needs: string[];
}

/** The slices declared under src/features, read from each feature's slice.ts. */
function declaredSlices(): SliceDeclaration[] {
  return readdirSync(join(SRC, 'features'), { withFileTypes: true }).flatMap((entry) => {
    const path = join(SRC, 'features', entry.name, 'slice.ts');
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

test('each feature names itself and needs only slices that exist, with no circle among the needs', () => {
  const slices = declaredSlices();
  const keys = new Set(slices.map((slice) => slice.key));
  expect(slices.filter((slice) => slice.key !== slice.feature).map((slice) => slice.feature)).toEqual([]);
  expect(slices.flatMap((slice) => slice.needs.filter((need) => !keys.has(need)).map((need) => `${slice.key} needs ${need}`))).toEqual([]);
  expect(needsCircle(slices)).toBeNull();
});

test('a feature uses only its own slice and the slices it needs', () => {
  const slices = new Map(declaredSlices().map((slice) => [slice.feature, slice]));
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
  for (const file of sourceFiles(join(SRC, 'shell/controller'))) {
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
  const keys = new Set(declaredSlices().map((slice) => slice.key));
  expect(declared.filter((key) => !keys.has(key))).toEqual([]);
  const wrong = sourceFiles(join(SRC, 'domain')).flatMap((file) =>
    slicesNamedIn(readFileSync(file, 'utf8')).flatMap((named) =>
      named.how === 'useSlice' || !declared.includes(named.key) ? [`${relative(SRC, file)} names ${named.key}`] : [],
    ),
  );
  expect(wrong).toEqual([]);
});
