import { expect, test } from 'vitest';
import { versionNumber } from './tool-version';

test.each([
  ['2.1.348 (Claude Code)', '2.1.348'],
  ['Claude Code Version 2.1.348 (Claude Code)', '2.1.348'],
  ['codex-cli 0.46.0', '0.46.0'],
  ['cursor-agent 2025.09.18-7ae6800', '2025.09.18-7ae6800'],
  ['agy v1.4.2', '1.4.2'],
  ['Cursor agent, version 0.9.1.', '0.9.1'],
  ['1.0.0-beta.2+build.7 (preview)', '1.0.0-beta.2+build.7'],
  ['python3.11 tool 2.0', '2.0'],
  ['antigravity build 412', '412'],
  ['Claude Code', null],
  ['', null],
])('the version number in “%s” is %s', (answer, number) => {
  expect(versionNumber(answer)).toBe(number);
});
