// The arrows between the page's floors, read from every source file's imports:
//   a feature -> its own folder, the domain, the shell, the kit, the service's api, the shared sources;
//   the domain (what several features share) -> the domain, the kit, the api, the sources and the
//     shell's bridge and plumbing, never a feature nor the shell's composition (the shell files
//     whose code pulls in a feature, directly or through other shell files);
//   the shell -> the shell, the domain, the kit, the api, the sources; the features only from the
//     view table and the action table (the quick bar's window loads the actions without the views);
//   the sources -> the api, the kit and the shell's bridge object;
//   the kit -> the kit, and the api's records as types only (the kit knows no service);
//   the api -> the api.
// A feature never reaches into another feature's folder: a view that sits inside another is
// handed in by the shell's view table; what two features need goes down to the domain.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { expect, test } from 'vitest';

const SRC = resolve(import.meta.dirname, '../../src');
const FEATURE_TABLES = ['shell/views.tsx', 'shell/feature-actions.ts'];
const BRIDGE_OBJECT = 'shell/native.ts';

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
  if (floor === 'main.tsx' || floor === toFloor && floor !== 'features') return null;
  switch (floor) {
    case 'api':
      return 'the api imports only the api';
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
      return toFloor === 'features' && FEATURE_TABLES.includes(from) ? null : 'the shell meets the features only in its view and action tables';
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
  ['shell/header.tsx', 'features/home/Home', false, 'the shell meets the features only in its view and action tables'],
  ['shell/views.tsx', 'features/home/Home', false, null],
  ['shell/feature-actions.ts', 'features/ask/ask', false, null],
  ['features/home/Home.tsx', 'features/ask/ChatPanel', false, 'a feature never reaches into another feature'],
  ['features/home/Home.tsx', 'features/home/to-check', false, null],
  ['kit/empty.tsx', 'api/client', false, 'the kit knows no service: it imports only the kit and api record types'],
  ['kit/people.tsx', 'api/records', true, null],
  ['api/client.ts', 'shell/native', false, 'the api imports only the api'],
  ['sources/watch.ts', 'shell/native', false, null],
  ['sources/watch.ts', 'shell/host', false, 'the sources import only the api, the kit and the bridge object'],
  ['features/home/Home.tsx', 'domain/to-check/rows', false, null],
  ['domain/to-check/compact.tsx', 'features/home/to-check', true, 'the domain never imports a feature'],
  ['domain/ask-box/AskBox.tsx', 'shell/router', false, null],
  ['domain/ask-box/AskBox.tsx', 'shell/views', true, "the domain never imports the shell's composition"],
  ['domain/setup/service.ts', 'sources/folder-sync', false, null],
  ['shell/loader.ts', 'domain/to-check/groups', false, null],
  ['sources/watch.ts', 'domain/setup/service', false, 'the sources import only the api, the kit and the bridge object'],
  ['kit/empty.tsx', 'domain/apps/apps', false, 'the kit knows no service: it imports only the kit and api record types'],
])('%s -> %s (types only: %s) is refused for %j', (from, to, typeOnly, why) => {
  expect(wrongWay({ from, to, typeOnly }, new Set(['shell/views', 'shell/app-root']))).toBe(why);
});

test('the composition is the shell files whose code reaches a feature, however far', () => {
  const arrow = (from: string, to: string, typeOnly = false) => ({ from, to, typeOnly });
  const arrows = [
    arrow('shell/views.tsx', 'features/home/Home'),
    arrow('shell/app-root.tsx', 'shell/views'),
    arrow('shell/entry.tsx', 'shell/app-root'),
    arrow('shell/controller/controller.tsx', 'shell/views', true),
    arrow('shell/router.ts', 'kit/cut'),
    arrow('domain/ask-box/AskBox.tsx', 'shell/views'),
  ];
  expect([...compositionOf(arrows)].sort()).toEqual(['shell/app-root', 'shell/entry', 'shell/views']);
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
