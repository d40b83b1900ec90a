// What the page around the steps tells beside them: the desk from the record, its stage, the
// sentence by step and status, the counts, and the live step's words.
import { describe, expect, test } from 'vitest';
import type { AgentOnboarding, AgentOnboardingEvent } from '../../api/records';
import { FRESH_FLOW, draftOf } from './draft';
import { clientOf, deskCounts, deskSentence, deskStage, recordDesk, toolWord } from './desk-feed';
import { arrived, askedSentence, liveName, liveView, namesList, progressAt } from './live-words';
import { addLine } from './steps/ToolStep';

const P1 = '00000000-0000-4000-8000-000000000401';
const AT = '2026-05-04T09:00:00.000Z';

function record(more: Partial<AgentOnboarding> = {}): AgentOnboarding {
  return {
    id: 'r1',
    status: 'saving',
    client: null,
    failure: null,
    asked: null,
    proposed: [],
    chosen: null,
    added: [],
    fromLinks: [],
    aboutYou: [],
    counts: { saved: 0, toCheck: 0, skipped: 0, projects: 0 },
    ...more,
  } as AgentOnboarding;
}

const asked = (stop: NonNullable<AgentOnboarding['asked']>['stop'], projects: string[] = []) => ({ stop, question: 'May I?', projects, at: AT });

describe('the desk beside the steps', () => {
  test('the record gives the projects of its events with their area, then those it added; its items, then those from the links', () => {
    const events: AgentOnboardingEvent[] = [
      { type: 'connected', id: 1, at: AT, client: { key: 'claude', name: 'Claude' } },
      { type: 'project', id: 2, at: AT, projectId: P1, name: 'Harbour', area: 'product', created: true },
    ];
    const part = recordDesk(
      record({
        added: [
          { project: { id: P1, slug: 'harbour', name: 'Harbour' }, items: [{ id: 'i1', kind: 'decision', text: 'Ship in May.', state: 'saved' }] },
          { project: null, items: [{ id: 'i2', kind: 'fact', text: 'Likes tea.', state: 'to_check' }] },
        ],
        fromLinks: [{ id: 'i3', kind: 'fact', text: 'Runs a studio.', state: 'saved' }],
      }),
      events,
    );
    expect(part.projects).toEqual([{ id: P1, name: 'Harbour', area: 'product' }, { id: P1, name: 'Harbour' }]);
    expect(part.items.map((item) => [item.id, item.state, item.projectId])).toEqual([['i1', 'saved', P1], ['i2', 'to_check', null], ['i3', 'saved', null]]);
    expect(recordDesk(null, [])).toEqual({ projects: [], items: [] });
  });

  test.each([
    ['quick', 'waiting', 'saving'],
    ['paste', 'done', 'saving'],
    ['picked', null, 'saving'],
    ['tool', null, 'waiting'],
    ['live', 'failed', 'waiting'],
    ['live', 'connected', 'connected'],
    ['live', 'choosing', 'reading'],
    ['live', 'reading', 'reading'],
    ['live', 'saving', 'saving'],
    ['ask', 'done', 'done'],
  ] as const)('on %s with the record %s the stage is %s', (step, status, stage) => {
    expect(deskStage(step, status ? record({ status }) : null)).toBe(stage);
  });

  test.each([
    ['start', null, 'Your cortel. It fills as things arrive.'],
    ['links', record(), 'Your links are read in the background.'],
    ['picked', record(), 'What you keep lands here.'],
    ['paste', null, 'What you keep lands here.'],
    ['quick', null, 'Tap what fits. Each one lands here.'],
    ['ask', record(), 'Set up. Ask it something.'],
    ['tool', null, 'Your cortel. It fills as things arrive.'],
    ['tool', record({ status: 'waiting' }), 'Waiting for Claude.'],
    ['live', record({ status: 'failed' }), 'This setup stopped. What arrived stays.'],
    ['live', record({ status: 'done' }), 'Set up. Ask it something.'],
    ['live', record({ status: 'saving' }), 'Claude is filling your cortel.'],
    ['live', record({ status: 'choosing' }), 'Choose which projects come in.'],
    ['live', record({ status: 'choosing', chosen: ['A'] }), 'Answer Claude in its chat.'],
    ['live', record({ status: 'reading', asked: asked('look') }), 'Your turn: answer Claude.'],
    ['live', record({ status: 'connected' }), 'Claude is looking at your work.'],
  ] as const)('on %s the sentence is right (%#)', (step, given, sentence) => {
    expect(deskSentence(step, given, 'Claude')).toBe(sentence);
  });

  test('a sentence that starts with the tool starts with a capital even for an unnamed tool', () => {
    expect(deskSentence('live', record({ status: 'saving' }), 'your AI tool')).toBe('Your AI tool is filling your cortel.');
  });

  test.each([
    [[], '0 saved · 0 to check', []],
    [
      [
        { id: 'a', kind: 'decision', label: 'x', state: 'saved' },
        { id: 'b', kind: 'decision', label: 'x' },
        { id: 'c', kind: 'fact', label: 'x', state: 'to_check' },
        { id: 'd', kind: 'fact', label: 'x', about: true, state: 'saved' },
        { id: 'e', kind: 'lesson', label: 'x', state: 'unsaved' },
      ],
      '3 saved · 1 to check · 1 not saved yet',
      [{ label: 'Decisions', n: 2 }, { label: 'About you', n: 1 }],
    ],
  ] as const)('counts of %j', (items, line, byKind) => {
    expect(deskCounts(items)).toEqual({ line, byKind });
  });

  test('the tool is named as it connected, without its folder, else as chosen', () => {
    expect(clientOf(record({ client: { key: 'cc', name: 'Claude Code (harbour)' } }))).toEqual({ tool: 'Claude Code', folder: 'harbour' });
    expect(clientOf(record({ client: { key: 'claude', name: 'Claude' } }))).toEqual({ tool: 'Claude', folder: null });
    expect(toolWord(null, 'cursor')).toBe('Cursor');
    expect(toolWord(null, 'other')).toBe('your AI tool');
  });
});

describe('the live step’s words', () => {
  const tool = liveName('Codex');

  test.each([
    [record({ status: 'failed' }), 'failed'],
    [record({ status: 'done', asked: asked('save') }), 'done'],
    [record({ status: 'choosing', asked: asked('bring_in') }), 'asked'],
    [record({ status: 'choosing' }), 'choose'],
    [record({ status: 'choosing', chosen: [] }), 'working'],
    [record({ status: 'connected' }), 'working'],
  ] as const)('%# view %s', (given, view) => {
    expect(liveView(given)).toBe(view);
  });

  test.each([
    [record({ asked: asked('look') }), 'Codex is asking what it may look at to find your projects.'],
    [record({ asked: asked('bring_in', ['A', 'B']) }), 'Codex found 2 projects and is asking if it may bring them in.'],
    [record({ asked: asked('bring_in'), proposed: [{ name: 'A' }] as AgentOnboarding['proposed'] }), 'Codex found 1 project and is asking if it may bring them in.'],
    [record({ asked: asked('bring_in') }), 'Codex is asking which of your projects it may bring in.'],
    [record({ asked: asked('save', ['A', 'B', 'C']), chosen: ['A'] }), 'You kept 1 project here. Codex is asking if it may save them.'],
    [record({ asked: asked('save', ['A', 'B', 'C']) }), 'Codex is asking if it may save 3 projects.'],
    [record({ asked: asked('save') }), 'Codex is asking if it may save them.'],
    [record({ asked: asked('about_you') }), 'Codex drafted About you and is asking if it’s right.'],
  ])('%# asks: %s', (given, sentence) => {
    expect(askedSentence(given, tool)).toBe(sentence);
  });

  test('progress, names and what arrived', () => {
    expect([progressAt(record({ status: 'saving' })), progressAt(record({ status: 'choosing' })), progressAt(record({ status: 'connected' }))]).toEqual([3, 2, 1]);
    expect([namesList(['A']), namesList(['A', 'B']), namesList(['A', 'B', 'C'])]).toEqual(['A', 'A and B', 'A, B and C']);
    expect(liveName(null)).toEqual({ lead: 'Your AI tool', inner: 'your AI tool' });
    const items = ['one', 'two', 'three', 'four', 'five'].map((text, i) => ({ id: `i${i}`, kind: 'fact' as const, text, state: i === 4 ? ('to_check' as const) : ('saved' as const) }));
    expect(
      arrived(
        record({
          aboutYou: [{ section: 'ai', state: 'to_check' }, { section: 'who', state: 'drafted' }],
          added: [{ project: null, items }],
        }),
      ),
    ).toEqual({
      about: ['Who I am · drafted', 'Rules for AI · waits in To check'],
      projects: [{ name: 'Not about one project', items: ['three', 'four', 'five · to check'], more: 2 }],
    });
  });
});

describe('the tool step and the draft', () => {
  test.each([
    ['Copy your link.', 'Claude', false, 'Copy your link, to add Quillon to Claude.'],
    ['Run these in your terminal, one after the other.', 'Codex', false, 'Run these in your terminal, one after the other, to add Quillon to Codex.'],
    ['Copy your link.', 'Another tool', true, 'Copy your link, to add Quillon.'],
  ])('"%s" for %s', (line, name, other, said) => {
    expect(addLine(line, name, other)).toBe(said);
  });

  test('the draft keeps the step, the tool, the job, the filled links the service takes, and the work and style once chosen', () => {
    const links = [
      { kind: 'website' as const, url: ' https://janedoe.com ' },
      { kind: 'github' as const, url: '' },
      { kind: 'other' as const, url: `https://janedoe.com/${'a'.repeat(500)}` },
    ];
    expect(draftOf('links', { ...FRESH_FLOW, links })).toEqual({ step: 'links', tool: 'claude', links: [{ kind: 'website', url: 'https://janedoe.com' }], jobId: null });
    expect(draftOf('tool', { ...FRESH_FLOW, work: 'code', style: 'short', tool: 'cc', jobId: P1 })).toEqual({
      step: 'tool', tool: 'cc', links: [], jobId: P1, work: 'code', style: 'short',
    });
  });
});
