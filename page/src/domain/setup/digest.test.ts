// The About-you digest: its cuts, the order in which an oversized digest loses its parts, its text
// form, and the sessions it reads through the fake bridge.
import { describe, expect, test, vi } from 'vitest';
import { fakeNative, Refusal } from '../../../tests/unit/fake-native';
import { makeNative } from '../../bridge/native';
import { base64Of } from '../../kit/base64';
import { digestSize } from '../../api/routes';
import { aboutYouDigest, type AboutYouDigest, cutTo, digestText, trimmed } from './digest';

describe('cutting a text', () => {
  test.each([
    ['200 characters stay whole', 'a'.repeat(200), 'a'.repeat(200)],
    ['201 become 199 and "…"', 'a'.repeat(201), `${'a'.repeat(199)}…`],
    ['a pair at the cut is dropped whole', `${'a'.repeat(198)}😀b`, `${'a'.repeat(198)}…`],
    ['a lone half is dropped', `ab\uD83D`, 'ab'],
  ])('%s', (_, text, cut) => {
    expect(cutTo(text, 200)).toBe(cut);
    expect(cutTo(text, 200).length).toBeLessThanOrEqual(200);
  });
});

describe('an oversized digest', () => {
  const big = (): AboutYouDigest => ({
    projects: [
      { name: 'one', sessionTitles: Array.from({ length: 30 }, (_, i) => `${i}`.padEnd(200, 'x')) },
      { name: 'two', sessionTitles: Array.from({ length: 30 }, (_, i) => `${i}`.padEnd(200, 'y')) },
    ],
    typedLines: Array.from({ length: 100 }, (_, i) => `${i}`.padEnd(500, 'l')),
    rulesFiles: Array.from({ length: 10 }, (_, i) => ({ name: `R${i}`, text: 't'.repeat(8000) })),
  });

  test.each([
    // 6 + 12,000 titles + 50,000 lines + 80,020 rules: lines, then titles, then rules files go.
    ['loses typed lines first, then titles from the project with the most, then rules files', big(), { lines: 0, titles: [0, 0], rules: 7 }],
    ['stops as soon as it fits', { ...big(), rulesFiles: big().rulesFiles.slice(0, 6) }, { lines: 0, titles: [29, 30], rules: 6 }],
    ['keeps what already fits', { ...big(), rulesFiles: [] }, { lines: 95, titles: [30, 30], rules: 0 }],
  ])('%s', (_, digest, kept) => {
    const out = trimmed(digest);
    expect(digestSize(out)).toBeLessThanOrEqual(60_000);
    expect({
      lines: out.typedLines.length,
      titles: out.projects.map((project) => project.sessionTitles.length),
      rules: out.rulesFiles.length,
    }).toEqual(kept);
    // What is left is the start of each list, in order.
    expect(out.typedLines).toEqual(digest.typedLines.slice(0, kept.lines));
  });

  test('the text form', () => {
    const digest = {
      projects: [{ name: 'quillon', sessionTitles: ['Fix the tray', 'Add a key'] }, { name: 'notes', sessionTitles: [] }],
      typedLines: ['why is the tray blank?'],
      rulesFiles: [{ name: 'quillon/CLAUDE.md', text: 'Use tabs.' }],
    };
    expect(digestText(digest)).toMatchInlineSnapshot(`
      "<digest>
      Projects:
      - quillon
        - Fix the tray
        - Add a key
      - notes

      Lines the person typed:
      - why is the tray blank?

      Rules files:
      ## quillon/CLAUDE.md
      Use tabs.
      </digest>"
    `);
  });
});

describe('reading the sessions', () => {
  const NOW = Date.parse('2026-12-16T12:00:00Z');
  const claudeLine = (folder: string, text: string) =>
    JSON.stringify({ type: 'user', cwd: folder, sessionId: 's', timestamp: '2026-12-15T10:00:00Z', message: { role: 'user', content: text } });

  test('only sessions of kept projects from the last 30 days, secrets out, a failed read skipped', async () => {
    const native = fakeNative('main');
    const files: Record<string, string> = {
      '/c/kept.jsonl': claudeLine('/home/m/app', 'deploy with AKIAIOSFODNN7EXAMPLE please'),
      '/c/other.jsonl': claudeLine('/home/m/else', 'not this one'),
      '/c/old.jsonl': claudeLine('/home/m/app', 'too old'),
    };
    native.handle('session_files', () => [
      { path: '/c/kept.jsonl', size: 1, modifiedMs: NOW - 1000 },
      { path: '/c/other.jsonl', size: 1, modifiedMs: NOW - 2000 },
      { path: '/c/gone.jsonl', size: 1, modifiedMs: NOW - 3000 },
      { path: '/c/old.jsonl', size: 1, modifiedMs: NOW - 31 * 86_400_000 },
    ]);
    native.handle('codex_sessions', () => ({ dir: null, files: [] }));
    native.handle('read_file', ({ path }) => {
      const text = files[String(path)];
      if (text === undefined) throw new Refusal('No such file');
      return base64Of(new TextEncoder().encode(text));
    });
    native.handle('session_project', ({ folder }) => (folder === '/home/m/app' ? { key: 'k-app', label: 'app' } : { key: 'k-else', label: 'else' }));
    native.handle('setup_rules_files', () => [{ name: 'app/CLAUDE.md', text: 'Use tabs.' }]);
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bridge = makeNative(native.transport, {
      userAgent: () => 'Linux', notificationPermission: () => null, requestNotificationPermission: async () => 'denied',
    });
    const kept = [{ key: 'k-app', label: 'app', folder: '/home/m/app', sessions: 2, lastAt: '2026-12-15T10:00:00Z', tools: ['claude_code' as const] }];
    const digest = await aboutYouDigest(bridge, kept, NOW);
    expect(digest.projects).toEqual([{ name: 'app', sessionTitles: [expect.not.stringContaining('AKIA')] }]);
    expect(digest.typedLines).toHaveLength(1);
    expect(digest.typedLines[0]).not.toContain('AKIAIOSFODNN7EXAMPLE');
    expect(digest.rulesFiles).toEqual([{ name: 'app/CLAUDE.md', text: 'Use tabs.' }]);
    expect(native.calls.filter((call) => call.cmd === 'read_file')).toHaveLength(3);
    expect(logged).toHaveBeenCalledWith('A session was left out of the About you draft', expect.anything());
    logged.mockRestore();
  });
});
