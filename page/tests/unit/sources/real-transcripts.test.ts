// The readers over transcripts the real programs write: the tested Claude Code (`-p`) and Codex
// (`exec`) of tests/ai-tools, run in a scratch home against a loopback stand-in of their model
// services.
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { claudeSessionReader, codexSessionReader } from '../../../src/sources/sessions/readers';
import { type FakeModel, startFakeModel } from '../fake-model';

const PROGRAMS = resolve(import.meta.dirname, '../../../../tests/ai-tools/node_modules/.bin');
const KEY = 'sk-ant-api03-Ab3dEf6hIj9lMn2pQr5tUv8xYz1bCd4fGh7jKl0n';

let scratch: string;
let model: FakeModel;
beforeAll(async () => {
  if (!existsSync(join(PROGRAMS, 'claude'))) throw new Error(`The tested AI tools are missing from ${PROGRAMS}: run make setup`);
  scratch = mkdtempSync(join(tmpdir(), 'qv-transcripts-'));
  model = await startFakeModel('The build is fixed.');
});
afterAll(async () => {
  await model?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

/** All files under a folder whose names end in `ending`. */
function found(folder: string, ending: string): string[] {
  return readdirSync(folder, { recursive: true, encoding: 'utf8' }).filter((name) => name.endsWith(ending)).map((name) => join(folder, name));
}

test('a Claude Code session gives the person\'s words without the key, the answer, its title and folder', async () => {
  const home = join(scratch, 'claude home');
  const work = join(home, 'shop');
  mkdirSync(work, { recursive: true });
  const child = promisify(execFile)(join(PROGRAMS, 'claude'), ['-p', `Fix the build\nwith the key ${KEY}`], {
    cwd: work,
    timeout: 90_000,
    env: {
      PATH: `${PROGRAMS}:/usr/bin:/bin`, HOME: home, CLAUDE_CONFIG_DIR: join(home, '.claude'),
      ANTHROPIC_BASE_URL: model.url, ANTHROPIC_API_KEY: 'sk-ant-loopback-0000',
      // No updates and no usage figures: the tests have no network and must not wait for it.
      DISABLE_AUTOUPDATER: '1', CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
    },
  });
  child.child.stdin?.end();
  expect((await child).stdout.trim()).toBe('The build is fixed.');

  const [path, ...others] = found(join(home, '.claude', 'projects'), '.jsonl');
  expect(others).toEqual([]);
  const read = claudeSessionReader.parse(readFileSync(path!, 'utf8'), path!, Date.now());
  expect(read).toMatchObject({
    sessionRef: path!.split('/').at(-1)!.replace('.jsonl', ''),
    title: 'Fix the build',
    folder: work,
    startedAt: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
  });
  expect(read?.transcript.map(({ role, text }) => [role, text])).toEqual([
    ['user', 'Fix the build\nwith the key [removed: API key]'],
    ['assistant', 'The build is fixed.'],
  ]);
  expect(claudeSessionReader.owns({ kind: 'claude_code', path: path! })).toBe(true);
}, 120_000);

test('a Codex session gives the person\'s words without its context, the answer, and its folder', async () => {
  const home = join(scratch, 'codex home');
  const codexHome = join(home, '.codex');
  const work = join(home, 'shop');
  mkdirSync(work, { recursive: true });
  mkdirSync(codexHome, { recursive: true });
  writeFileSync(join(codexHome, 'config.toml'), [
    'model = "loopback-model"',
    'model_provider = "loopback"',
    '[model_providers.loopback]',
    'name = "loopback"',
    `base_url = "${model.url}/v1"`,
    'wire_api = "responses"',
    'env_key = "LOOPBACK_KEY"',
  ].join('\n'));
  const child = promisify(execFile)(join(PROGRAMS, 'codex'), ['exec', '--skip-git-repo-check', `Fix the build with ${KEY}`], {
    cwd: work,
    timeout: 90_000,
    env: { PATH: `${PROGRAMS}:/usr/bin:/bin`, HOME: home, CODEX_HOME: codexHome, LOOPBACK_KEY: 'loopback' },
  });
  child.child.stdin?.end();
  expect((await child).stdout.trim()).toBe('The build is fixed.');

  const [path, ...others] = found(join(codexHome, 'sessions'), '.jsonl');
  expect(others).toEqual([]);
  const read = codexSessionReader.parse(readFileSync(path!, 'utf8'), path!, Date.now());
  expect(read).toMatchObject({
    sessionRef: expect.stringMatching(/^[0-9a-f-]{36}$/),
    title: 'Fix the build with [removed: API key]',
    folder: work,
    startedAt: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
  });
  expect(path).toContain(read!.sessionRef);
  expect(read?.transcript.map(({ role, text }) => [role, text])).toEqual([
    ['user', 'Fix the build with [removed: API key]'],
    ['assistant', 'The build is fixed.'],
  ]);
  expect(codexSessionReader.owns({ kind: 'codex', path: path! })).toBe(true);
}, 120_000);
