import { describe, expect, test } from 'vitest';
import type { LinksReading } from '../../api/records';
import {
  deskOf, fromLinksLine, groupCounts, keepBody, notYou, pickedThings, readCounts, sourceRows, stripLine, stripShown,
} from './picked';

const SITE = 'https://janedoe.com';
const PROFILE = 'https://www.linkedin.com/in/jane';
const from = (url: string, kind: 'website' | 'linkedin' = 'website') => ({ kind, url, title: '', quote: 'q' });

function reading(change: Partial<LinksReading> = {}): LinksReading {
  return {
    status: 'ready',
    sources: [{ kind: 'website', url: SITE, status: 'ok', title: 'Jane Doe' }],
    pickedUp: {
      about: [{ id: 'a1', text: 'Runs a studio.', source: from(SITE) }],
      projects: [{ id: 'p1', text: 'Harbour', name: 'Harbour', status: 'on', source: from(SITE) }],
      tools: [],
      people: [{ id: 'w1', text: 'Works with Ana.', source: from(SITE) }],
      items: [{ id: 'i1', text: 'Ships on Fridays.', kind: 'decision', project: null, source: from(SITE) }],
    },
    ...change,
  };
}

describe('what the links picked up', () => {
  test('things come group by group with their tags, and are counted per group', () => {
    const things = pickedThings(reading());
    expect(things.map((thing) => [thing.id, thing.tag, thing.kind])).toEqual([
      ['a1', 'About you', 'fact'],
      ['p1', 'Project', 'fact'],
      ['w1', 'Person', 'fact'],
      ['i1', 'Decision', 'decision'],
    ]);
    expect(groupCounts(things)).toEqual({ about: 1, projects: 1, tools: 0, people: 1, items: 1 });
    expect(pickedThings(reading({ pickedUp: null }))).toEqual([]);
  });

  test('saving sends the removed, and the marked (or with Keep all every other) kept or fixed', () => {
    const things = pickedThings(reading());
    const marks = {
      a1: { to: 'keep' as const, text: '  Runs a design studio. ' },
      p1: { to: 'keep' as const, text: 'Harbour ' },
      w1: { to: 'remove' as const },
    };
    expect(keepBody(things, marks, false)).toEqual({ keep: ['p1'], fix: [{ id: 'a1', text: 'Runs a design studio.' }], remove: ['w1'] });
    expect(keepBody(things, marks, true)).toEqual({ keep: ['p1', 'i1'], fix: [{ id: 'a1', text: 'Runs a design studio.' }], remove: ['w1'] });
    expect(keepBody(things, {}, false)).toEqual({ keep: [], fix: [], remove: [] });
    expect(keepBody(things, { i1: { to: 'keep', text: '   ' } }, false)).toEqual({ keep: ['i1'], fix: [], remove: [] });
  });

  test('"Not you?" removes everything from that link, a LinkedIn profile’s PDF included', () => {
    const read = reading({
      sources: [
        { kind: 'website', url: SITE, status: 'ok' },
        { kind: 'linkedin', url: PROFILE, status: 'ok' },
      ],
    });
    read.pickedUp?.about.push({ id: 'pdf', text: 'Led design.', source: from('https://www.linkedin.com/', 'linkedin') });
    const things = pickedThings(read);
    expect(Object.keys(notYou(things, { i1: { to: 'keep' } }, { kind: 'linkedin', url: PROFILE }))).toEqual(['i1', 'pdf']);
    expect(Object.values(notYou(things, {}, { kind: 'website', url: SITE })).length).toBe(4);
  });

  test('each link’s row says how its reading went and what it offers', () => {
    const read = reading({
      sources: [
        { kind: 'website', url: SITE, status: 'ok', title: 'Jane Doe' },
        { kind: 'website', url: 'https://www.quiet.com', status: 'ok' },
        { kind: 'linkedin', url: PROFILE, status: 'ok' },
        { kind: 'linkedin', url: 'https://www.linkedin.com/', status: 'needs_pdf' },
        { kind: 'website', url: 'https://walled.com', status: 'blocked' },
        { kind: 'other', url: 'https://gone.com', status: 'failed' },
        { kind: 'github', url: 'https://gitlab.com/jane', status: 'failed' },
      ],
    });
    const rows = sourceRows(read, pickedThings(read));
    expect(rows.map((row) => [row.name, row.gave, row.sentence, row.needsPdf, row.editable])).toEqual([
      ['Jane Doe', true, null, false, false],
      ['quiet.com', false, 'Nothing picked up', false, false],
      ['linkedin.com', false, 'We couldn’t pick anything out of this one. Your profile as a PDF works instead.', true, false],
      ['https://www.linkedin.com/', false, 'That isn’t a LinkedIn profile. Enter your profile’s address, like https://www.linkedin.com/in/janedoe.', true, false],
      ['https://walled.com', false, 'This site doesn’t let us read it.', false, true],
      ['https://gone.com', false, 'This one couldn’t be read.', false, true],
      ['https://gitlab.com/jane', false, 'That isn’t a GitHub profile. Enter your username, or an address like https://github.com/janedoe.', false, true],
    ]);
    const profile = sourceRows(reading({ sources: [{ kind: 'linkedin', url: PROFILE, status: 'needs_pdf' }] }), []);
    expect(profile[0]?.sentence).toBe('We couldn’t look this profile up. Your profile as a PDF works instead.');
    expect(fromLinksLine(read)).toBe('From 3 links. Keep what’s right, fix what’s close, remove what isn’t you.');
    expect(fromLinksLine(reading())).toMatch(/^From 1 link\. /);
  });

  test('the strip tells the reading, then what came of it with the way to the review', () => {
    const none = { about: [], projects: [], tools: [], people: [], items: [] };
    const cases: [LinksReading, boolean, string, string | null][] = [
      [reading({ status: 'reading', pickedUp: null }), false, 'Reading 1 link…', null],
      [reading({ status: 'reading', sources: [SITE, SITE].map((url) => ({ kind: 'website' as const, url, status: 'ok' as const })) }), false, 'Reading 2 links…', null],
      [reading({ status: 'ready', sources: [], pickedUp: null }), true, 'Reading your LinkedIn PDF…', null],
      [reading(), false, 'Picked up 4 things', 'See them'],
      [reading({ status: 'failed', pickedUp: null }), false, 'Your links couldn’t be read', 'See why'],
      [reading({ sources: [{ kind: 'linkedin', url: PROFILE, status: 'needs_pdf' }], pickedUp: null }), false, 'Your links couldn’t be read', 'Add your LinkedIn PDF'],
      [reading({ pickedUp: none }), false, 'Nothing picked up from your links', 'See why'],
    ];
    for (const [read, pdf, sentence, button] of cases) expect(stripLine(read, pdf), sentence).toEqual({ sentence, button });
  });

  test('the strip shows on the other steps while a job’s things wait to be kept', () => {
    const read = reading();
    const open = { jobId: 'j', linksKept: false };
    const steps = ['start', 'links', 'tool', 'live', 'picked', 'ask', 'quick', 'paste'] as const;
    expect(steps.filter((step) => stripShown(step, open, read))).toEqual(['tool', 'live', 'ask', 'quick', 'paste']);
    expect(stripShown('tool', { ...open, linksKept: true }, read)).toBe(false);
    expect(stripShown('tool', { ...open, jobId: null }, read)).toBe(false);
    expect(stripShown('tool', open, null)).toBe(false);
  });

  test('a finished reading is told as counts per kind and status and the time taken, never addresses', () => {
    const read = reading({
      sources: [
        { kind: 'website', url: SITE, status: 'ok' },
        { kind: 'website', url: 'https://b.com', status: 'blocked' },
        { kind: 'linkedin', url: PROFILE, status: 'needs_pdf' },
      ],
    });
    expect(readCounts(read, 2345.6)).toEqual({ status: 'ready', ms: 2346, website: 2, linkedin: 1, ok: 1, blocked: 1, needs_pdf: 1 });
  });

  test('the desk gets the rows on screen as not saved, and after saving the About-you things kept', () => {
    const things = pickedThings(reading());
    const marks = { a1: { to: 'keep' as const, text: 'Runs a design studio.' }, w1: { to: 'remove' as const } };
    expect(deskOf(things, marks, 'screen').items.map((item) => [item.label, item.state, item.about])).toEqual([
      ['Runs a design studio.', 'unsaved', true],
      ['Harbour', 'unsaved', false],
      ['Ships on Fridays.', 'unsaved', false],
    ]);
    const saved = deskOf(things, marks, keepBody(things, marks, true));
    expect(saved.items.map((item) => [item.label, item.state])).toEqual([['Runs a design studio.', 'saved']]);
    expect(deskOf(things, {}, keepBody(things, {}, false)).items).toEqual([]);
  });
});
