import { describe, expect, test } from 'vitest';
import { appCatalogue, appId, appOf, ownSourceKinds } from './catalogue';
import { downloadOffer, jobShown, projectQuestion, splitClientName } from './contract';
import { JobStatus } from './records';

describe('job states as the views show them', () => {
  const shown = [
    ['queued', ['awaiting_upload', 'queued']],
    ['reading', ['processing']],
    ['done', ['waiting_for_hours', 'done']],
    ['failed', ['failed', 'rejected', 'expired', 'cancelled']],
  ] as const;

  test.each(shown)('"%s" stands for %j', (word, statuses) => {
    for (const status of statuses) expect(jobShown(status)).toBe(word);
  });

  test('every status has its word', () => {
    expect(shown.flatMap(([, statuses]) => statuses).sort()).toEqual([...JobStatus.options].sort());
  });
});

describe('small helpers of the contract', () => {
  test.each([
    ['Claude Code (quillon)', 'Claude Code', 'quillon'],
    ['  Cursor   ( my app )  ', 'Cursor', 'my app'],
    ['Codex', 'Codex', null],
    ['Tool (a(b))', 'Tool (a(b))', null],
  ])('the client name %j names the tool %j and the folder %j', (name, tool, folder) => {
    expect(splitClientName(name)).toEqual({ tool, folder });
  });

  test('the first run asks about the project, or about the week', () => {
    expect(projectQuestion('Atlas')).toBe('Where does Atlas stand?');
    expect(projectQuestion(null)).toBe('What am I working on this week?');
  });

  test.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15', true],
    ['Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) Macintosh', false],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36', false],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', false],
  ])('the download offer for %s: %s', (agent, offered) => {
    const offer = downloadOffer(agent, 'https://download.example.com');
    expect(offer).toEqual(offered ? { name: 'Mac', url: 'https://download.example.com/desktop/stable/Quillon.dmg' } : null);
  });
});

describe('the catalogue of apps', () => {
  test('names and draws 31 apps, each with a mark of one to three letters', () => {
    const apps = Object.values(appCatalogue);
    expect(apps).toHaveLength(31);
    for (const app of apps) expect(app.mark).toMatch(/^[A-Za-z]{1,3}$/);
    expect(apps.filter((app) => app.kind === 'ai').map((app) => app.name)).toEqual([
      'Claude Code', 'Claude', 'ChatGPT', 'Cursor', 'VS Code', 'Codex', 'Gemini CLI',
    ]);
  });

  test('a window is one on this computer', () => {
    expect(appOf('window').name).toBe('A window on this computer');
  });

  test.each(['unknown', '__proto__', 'toString', ''])('an app it does not know (%j) is drawn as a file', (id) => {
    expect(appId(id)).toBe('file');
    expect(appOf(id)).toBe(appCatalogue.file);
  });

  test('connectors say what is read, the product’s own kinds of source too', () => {
    expect(appOf('gmail').reads).toBe('Reads only mail you label Cortel. Add the label in Gmail.');
    expect(appOf('zoom').reads).toBeUndefined();
    expect(ownSourceKinds.rec.name).toBe('Recordings');
  });
});
