// The arrows between the page's floors, read from every source file's imports:
//   a feature -> its own folder, the shell, the kit, the service's api, the shared sources;
//   the shell -> the shell, the kit, the api, the sources; the features only from the view table
//     and the action table (the quick bar's window loads the actions without the views);
//   the sources -> the api, the kit and the shell's bridge object;
//   the kit -> the kit, and the api's records as types only (the kit knows no service);
//   the api -> the api.
// A feature never reaches into another feature's folder: a view that sits inside another is
// handed in by the shell's view table.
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

/** Why an arrow goes the wrong way, or null when it may be there. */
export function wrongWay({ from, to, typeOnly }: Arrow): string | null {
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
    case 'shell':
      if (toFloor === 'api' || toFloor === 'kit' || toFloor === 'sources') return null;
      return toFloor === 'features' && FEATURE_TABLES.includes(from) ? null : 'the shell meets the features only in its view and action tables';
    case 'features':
      if (toFloor === 'features') return toFeature === feature ? null : 'a feature never reaches into another feature';
      return ['api', 'kit', 'shell', 'sources'].includes(toFloor!) ? null : `a feature may not import ${toFloor}`;
    default:
      return `${floor} is no floor of the page`;
  }
}

test('every import runs feature -> shell -> api and kit, never back', () => {
  const wrong = sourceFiles(SRC).flatMap((file) =>
    arrowsOf(file, readFileSync(file, 'utf8')).flatMap((arrow) => {
      const why = wrongWay(arrow);
      return why === null ? [] : [`${arrow.from} -> ${arrow.to}: ${why}`];
    }),
  );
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
])('%s -> %s (types only: %s) is refused for %j', (from, to, typeOnly, why) => {
  expect(wrongWay({ from, to, typeOnly })).toBe(why);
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
