import { describe, expect, it } from 'vitest';
import type { Answer, Connector, Memory } from '../../api/records';
import { citedTitle, followUps, originOf, sourcesOf, sourcesRow, unconnectedApp } from './sources';

const clock = { now: '2026-03-06T12:00:00Z', timeZone: 'Europe/Stockholm' };
const id = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;

function memory(n: number, app: string, at: string, url: string | null = null): Memory {
  return {
    id: id(n), kind: 'fact', text: `Memory ${n}`, state: 'active', provenance: 'user_stated', originLabel: 'Typed note',
    area: { id: id(90), slug: 'work', name: 'Work', color: '#000' }, project: null,
    by: { id: id(91), name: 'Maya Lind', initials: 'ML', color: '#000' },
    source: { id: id(100 + n), app, kind: 'note', title: `Source ${n}`, url, author: 'Maya', at, openLabel: 'Open', link: { kind: 'document', sourceId: id(100 + n) } },
    recordedAt: at, validFrom: at, validTo: null, replaces: null, replacedBy: null, dueAt: null,
  } as Memory;
}

function answer(change: Partial<Answer>): Answer {
  return {
    id: id(1), question: 'Q', kind: 'answer', found: true, answer: 'A', citations: [], history: [], documents: [], saved: [],
    nearMisses: [], project: null, limitReached: false, window: null, logged: true, askedAt: clock.now, conversationId: null, ...change,
  };
}

const cite = (n: number, app: string, label: string, who: string, memoryId: string | null, sourceId: string) => ({
  n, app, label, when: 'Tuesday', who, memoryId, sourceId, link: { kind: 'document' as const, sourceId },
});

describe('the sources of an answer', () => {
  it.each([
    ['rec', 'From a recording'],
    ['app', 'Saved in Quillon'],
    ['file', 'From your files'],
    ['web', 'From a web page'],
    ['window', 'From a window on this computer'],
    ['slack', 'From Slack'],
  ])('%s reads “%s”', (app, origin) => expect(originOf(app)).toBe(origin));

  it.each([
    ['Slack · #launch', '#launch'],
    ['Slack ·   #launch · thread', '#launch · thread'],
    ['Plain label', 'Plain label'],
  ])('the label %j is titled %j', (label, title) => expect(citedTitle(label)).toBe(title));

  it('puts numbered sources by number, then unnumbered cited ones, then documents and notes not cited', () => {
    const saved = [memory(1, 'slack', '2026-03-05T10:00:00Z', 'https://slack.example/1'), memory(2, 'app', '2026-03-01T10:00:00Z')];
    const items = sourcesOf(
      answer({
        window: { app: 'Firefox', title: 'Plan', url: 'javascript:alert(1)', n: null },
        meeting: { n: 2 },
        citations: [cite(3, 'slack', 'Slack · #launch', 'Ines', saved[0]!.id, saved[0]!.source.id), cite(1, 'drive', 'Drive · Plan', 'Plan owner', null, id(200))],
        documents: [
          { sourceId: id(200), app: 'drive', title: 'Plan', kind: 'doc', url: 'https://docs.example/plan', openLabel: 'Open', at: '2026-03-04T10:00:00Z', memoryCount: 1, canMove: false },
          { sourceId: id(201), app: 'file', title: 'Budget.xlsx', kind: 'file', url: 'file:///home/maya/b.xlsx', openLabel: 'Open', at: '2026-03-06T08:00:00Z', memoryCount: 1, canMove: false },
        ],
        saved,
      } as Partial<Answer>),
      clock,
    );
    expect(items.map((item) => [item.n, item.title, item.line, item.href, item.original, item.quote])).toEqual([
      [1, 'Plan', 'From Google Drive · Tuesday · Plan owner', `#/doc/${id(200)}`, 'https://docs.example/plan', null],
      [2, 'This meeting, as said so far', 'Live text of the meeting, not checked', null, null, null],
      [3, '#launch', 'From Slack · Tuesday · Ines', `#/doc/${id(101)}`, 'https://slack.example/1', 'Memory 1'],
      [null, 'Firefox: Plan', 'A window on this computer, read when you asked', null, null, null],
      [null, 'Budget.xlsx', 'From your files · today', `#/doc/${id(201)}`, null, null],
      [null, 'Memory 2', 'Saved in Quillon · 5 days ago · Source 2', `#/note/${id(2)}`, null, null],
    ]);
  });

  it.each([
    ['found, some numbered', true, true, 'Sources', 1],
    ['found, none numbered', true, false, 'Sources', 2],
    ['nothing found', false, false, 'Might help', 2],
  ])('the row of an answer %s', (_case, found, numbered, label, count) => {
    const saved = [memory(1, 'slack', '2026-03-05T10:00:00Z')];
    const given = answer({
      found,
      saved,
      window: numbered ? { app: 'Firefox', title: '', url: null, n: 1 } : null,
      documents: [{ sourceId: id(201), app: 'file', title: 'B', kind: 'file', url: null, openLabel: 'Open', at: '2026-03-06T08:00:00Z', memoryCount: 1, canMove: false }],
    } as Partial<Answer>);
    const row = sourcesRow(given, sourcesOf(given, clock), clock);
    expect([row.label, row.count, row.day]).toEqual([label, count, 'today']);
  });
});

describe('questions an answer leads to', () => {
  const project = { id: id(50), slug: 'atlas', name: 'Atlas' };
  const doc = { sourceId: id(200), app: 'drive', title: 'The plan', kind: 'doc', url: null, openLabel: 'Open', at: clock.now, memoryCount: 1, canMove: false };
  it.each([
    ['every candidate, three kept', [cite(1, 'slack', 'x', 'Maya', null, id(3)), cite(2, 'slack', 'y', 'Ines', null, id(4))], [], ['What’s next on Atlas?', 'What else did Ines say?', 'What does The plan say?']],
    ['the person herself and “you” are skipped', [cite(1, 'slack', 'x', 'maya', null, id(3)), cite(2, 'slack', 'y', 'You', null, id(4))], [], ['What’s next on Atlas?', 'What does The plan say?', 'What did we decide on Atlas?']],
    ['questions already asked are left out', [], ['  what’s next on atlas? '], ['What does The plan say?', 'What did we decide on Atlas?']],
  ])('%s', (_case, citations, asked, expected) => {
    const given = answer({ project, citations, documents: [doc] } as Partial<Answer>);
    expect(followUps(given, asked, 'Maya')).toEqual(expected);
  });

  it('a chat reply or an answer that found nothing leads nowhere', () => {
    expect(followUps(answer({ project, kind: 'chat' }), [], 'Maya')).toEqual([]);
    expect(followUps(answer({ project, found: false }), [], 'Maya')).toEqual([]);
  });

  const connector = (app: string, status: Connector['status']) => ({ app, status, name: app.toUpperCase() }) as Connector;
  it.each([
    ['What did Ines say in Slack?', false, 'slack'],
    ['What did Ines say in slack?', false, null],
    ['Anything in my Gmail or Slack?', false, 'slack'],
    ['What is in OneDrive?', false, null],
    ['What is in one drive?', true, 'onedrive'],
    ['What is in Teams?', true, 'teams'],
  ])('%j (Microsoft 365 %s) offers to connect %s', (question, microsoft, app) => {
    const connectors = [connector('gmail', 'ok'), connector('slack', 'off'), connector('onedrive', 'off'), connector('teams', 'off')];
    expect(unconnectedApp(question, connectors, { microsoft_365: microsoft })?.app ?? null).toBe(app);
  });
});
