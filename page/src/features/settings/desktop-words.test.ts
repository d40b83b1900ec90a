import { describe, expect, test } from 'vitest';
import type { SourceRecord } from '../../bridge/records';
import { desktopStatus } from '../../../tests/unit/desktop-records';
import { addedSummary } from './desktop-coding';
import { acceleratorOf, type Place, placeHint, placeTitle, reviewText, shortPath } from './desktop-words';

const record = (change: Partial<SourceRecord> = {}): SourceRecord => ({
  state: 'on', agreedAt: null, pausedUntil: null, toReview: false, account: null, floor: null, historyFrom: null, historyEnded: null, ...change,
});
const claude: Place = { key: 'claude_code', kind: 'claude_code', path: '/home/maya/.claude/settings.json', found: true, hook: true };
const notes: Place = { key: 'folder:/home/maya/Notes', kind: 'folder', path: '/home/maya/Notes', found: true };

describe('a place', () => {
  test.each([
    ['/home/maya/Notes', '~/Notes'],
    ['/home/maya', '~'],
    ['/Users/maya/Notes', '~/Notes'],
    ['C:\\Users\\maya\\Notes', '~\\Notes'],
    ['/homes/maya/Notes', '/homes/maya/Notes'],
    ['/srv/notes', '/srv/notes'],
  ])('%s is shown as %s', (path, shown) => {
    expect(shortPath(path)).toBe(shown);
  });

  test('is titled by its tool or its last folder', () => {
    expect(placeTitle(claude)).toBe('Claude Code sessions');
    expect(placeTitle(notes)).toBe('Notes');
    expect(placeTitle({ kind: 'folder', path: '/' })).toBe('/');
  });

  const paused = desktopStatus({ sources: { [notes.key]: 'paused', claude_code: 'paused' } });
  // Times are told in the session's zone (here an hour ahead of UTC), whatever this computer's is.
  const zone = 'Europe/Stockholm';
  test.each([
    ['a missing tool', { ...claude, found: false }, undefined, null, 'Claude Code isn’t on this computer.'],
    ['no Codex sessions folder yet', { key: 'codex', kind: 'codex', path: '/home/m/.codex/sessions', found: false }, record(), null,
      'No Codex sessions on this computer yet: ~/.codex/sessions isn’t there. They are read once Codex makes it.'],
    ['a missing folder', { ...notes, found: false }, record(), null, 'Folder not found. It starts again when the folder is back, as you left it.'],
    ['a hook tool off', claude, undefined, null, 'Your Claude Code sessions. Off. Turning it on adds one Quillon entry to ~/.claude/settings.json.'],
    ['a folder off', notes, record({ state: 'off' }), null, 'Folder. Off: nothing is read from it.'],
    ['a vault waiting', { ...notes, kind: 'obsidian' }, record({ toReview: true }), null, 'Obsidian vault. Waiting for you to keep it.'],
    ['paused until', notes, record({ state: 'paused', pausedUntil: '2026-12-01T13:05:00Z' }), paused, 'Folder. Paused until 14:05.'],
    ['paused by all', notes, record(), paused, 'Folder. Paused.'],
    ['agreed', notes, record({ agreedAt: '2026-11-05T08:03:00Z' }), null, 'Folder. You agreed on 5 Nov, 09:03.'],
    ['agreed here', notes, record(), null, 'Folder. You agreed on this computer.'],
    ['its entry gone', { ...claude, hook: false }, record(), null,
      'Your Claude Code sessions. You agreed on this computer. Quillon’s entry is no longer in ~/.claude/settings.json, so a session is read once it has been quiet for 10 minutes.'],
    ['its file unreadable', { ...claude, hook: null }, record(), null,
      'Your Claude Code sessions. You agreed on this computer. Quillon can’t read ~/.claude/settings.json to check its entry.'],
  ] as const)('%s', (_case, place, source, status, hint) => {
    expect(placeHint(place, source, status, zone)).toBe(hint);
  });
});

test.each([
  ['one folder seen before', [{ kind: 'folder', record: record() }], false, [
    'You were already watching a folder. Quillon now asks first, so nothing is read or sent from it until you keep it.',
  ]],
  ['two folders, one agreed by another account', [{ kind: 'folder', record: record({ agreedAt: '2026-01-01T00:00:00' }) }, { kind: 'folder', record: record() }], false, [
    'These were turned on by another account, or before Quillon noted which account agreed. Nothing is read or sent from them until you keep them.',
  ]],
  ['one hook tool, set up', [{ kind: 'claude_code', record: record() }], true, [
    'You were already watching a folder. Quillon now asks first, so nothing is read or sent from it until you keep it.',
    'Keep none, or leaving it unticked, also takes Quillon’s entry out of the Claude Code settings on this computer, for everyone who uses it. That entry only tells Quillon when a session ends. If Quillon was set up in it, Keep none also deletes this account’s keys and takes out Quillon’s connection and skills.',
  ]],
  ['both hook tools', [{ kind: 'claude_code', record: record() }, { kind: 'cursor', record: record() }], false, [
    'You were already watching 2 folders. Quillon now asks first, so nothing is read or sent from them until you keep them.',
    'Keep none also takes Quillon’s entry out of the Claude Code and Cursor settings on this computer, for everyone who uses them. That entry only tells Quillon when a session ends. Leaving one unticked takes it out of that one only.',
  ]],
] as const)('the review question for %s', (_case, waiting, setUp, paragraphs) => {
  expect(reviewText(waiting, setUp)).toEqual(paragraphs);
});

test.each([
  [{ key: 'k', code: 'KeyK', ctrlKey: true, altKey: true, shiftKey: false, metaKey: false }, 'Control+Alt+KeyK'],
  [{ key: ' ', code: 'Space', ctrlKey: false, altKey: true, shiftKey: false, metaKey: false }, 'Alt+Space'],
  [{ key: 'K', code: 'KeyK', ctrlKey: true, altKey: true, shiftKey: true, metaKey: true }, 'Control+Alt+Shift+Super+KeyK'],
  [{ key: 'F5', code: 'F5', ctrlKey: false, altKey: false, shiftKey: false, metaKey: false }, 'F5'],
  [{ key: '%', code: 'Digit5', ctrlKey: false, altKey: false, shiftKey: true, metaKey: false }, 'Shift+Digit5'],
  [{ key: 'Shift', code: 'ShiftLeft', ctrlKey: false, altKey: false, shiftKey: true, metaKey: false }, null],
  [{ key: 'Meta', code: 'MetaLeft', ctrlKey: false, altKey: false, shiftKey: false, metaKey: true }, null],
  [{ key: 'Control', code: 'ControlRight', ctrlKey: true, altKey: false, shiftKey: false, metaKey: false }, null],
])('the key press %o is %s', (press, accelerator) => {
  expect(acceleratorOf(press)).toBe(accelerator);
});

test('Super seen going down counts as held even when the press does not say so', () => {
  const k = { key: 'k', code: 'KeyK', ctrlKey: false, altKey: false, shiftKey: false, metaKey: false };
  expect(acceleratorOf(k, true)).toBe('Super+KeyK');
  expect(acceleratorOf({ ...k, key: 'Super', code: 'Super_L' }, true)).toBeNull();
});

test.each([
  [{ server: 'command', hooks: true, skills: ['recall'] }, 'A connection to Quillon, a note to Quillon when a session ends, the skill recall.'],
  [{ server: 'already', hooks: false, skills: ['recall', 'remember'] }, 'It was connected to Quillon before, so no connection was added, the skills recall, remember.'],
  [{ server: 'file', hooks: false, skills: [] }, 'A connection to Quillon.'],
] as const)('what the set-up added: %o', (tool, summary) => {
  expect(addedSummary({ ...tool, skills: [...tool.skills] })).toBe(summary);
});
