// One list of commands: every command the page calls is one the native side answers, and every
// command the native side registers is one the page calls, but for the commands of parts not
// built yet on either side and the fixed exceptions below.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { expect, test } from 'vitest';
import { nativeOutput } from '../../tests/unit/native-build';

/** Called by the page, answered by no native module yet. This list only shrinks: the change that
 * builds a command's native side takes its name out. */
const NOT_YET_BUILT: string[] = [];

/** Answered by the native side, called by no page feature yet. This list only shrinks: the change
 * that first calls a command takes its name out. */
const NOT_YET_CALLED: string[] = [];

/** Registered by the native side and never called by the page, by design: the capture helper's
 * mode is chosen by the program itself. */
const NATIVE_ONLY = ['capture_mode'];

/** Every command name the page passes to the transport's invoke, read from the text of the two
 * files that pass any: the bridge object (`call('name'`, `send('name'`, `window('operation'`)
 * and the transport itself (`invoke('name'`). A name built at run time would escape this
 * reading, so every call in the bridge object must name its command as written text. */
function pageCommands(): string[] {
  const read = (file: string) => readFileSync(resolve(import.meta.dirname, file), 'utf8');
  const bridge = read('native.ts');
  const names = new Set<string>();
  for (const [, name] of bridge.matchAll(/\b(?:call|send)\(\s*'([^']+)'/g)) names.add(name!);
  for (const [, operation] of bridge.matchAll(/\bwindow\(\s*'([^']+)'/g)) names.add(`plugin:window|${operation!}`);
  for (const [, name] of read('transport.ts').matchAll(/\binvoke\(\s*'([^']+)'/g)) names.add(name!);
  const calls = [...bridge.matchAll(/\b(?:call|send|window)\(\s*(?=[^\s)])/g)].length;
  const named = [...bridge.matchAll(/\b(?:call|send|window)\(\s*'/g)].length;
  // The helpers' own definitions pass their parameter on; nothing else may.
  const passedOn = [...bridge.matchAll(/\b(?:call|send|window)\(\s*(?:cmd\b|`plugin:window\|\$\{operation\}`)/g)].length;
  expect(calls - named - passedOn, 'the bridge object calls a command whose name is not written out').toBe(0);
  return [...names].sort();
}

const isFacility = (name: string) => name.startsWith('plugin:');

test('the page calls only commands the native side answers, and the native side registers only commands the page calls', () => {
  const native = nativeOutput('commands.json') as { commands: string[]; granted: string[] };
  const page = pageCommands();
  const registered = new Set(native.commands);
  const called = new Set(page.filter((name) => !isFacility(name)));
  expect({
    calledNotRegistered: [...called].filter((name) => !registered.has(name) && !NOT_YET_BUILT.includes(name)),
    registeredNotCalled: [...registered].filter(
      (name) => !called.has(name) && !NATIVE_ONLY.includes(name) && !NOT_YET_CALLED.includes(name),
    ),
    builtButStillListed: NOT_YET_BUILT.filter((name) => registered.has(name) || !called.has(name)),
    calledButStillListed: NOT_YET_CALLED.filter((name) => called.has(name) || !registered.has(name)),
    facilityNotGranted: page.filter((name) => isFacility(name) && !native.granted.includes(name)),
  }).toEqual({
    calledNotRegistered: [],
    registeredNotCalled: [],
    builtButStillListed: [],
    calledButStillListed: [],
    facilityNotGranted: [],
  });
});
