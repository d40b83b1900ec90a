import { describe, expect, test } from 'vitest';
import { namesToCreate, workArea } from './saving';
import { pickedShown, projectChips, quickBook, quickDesk, quickProblem } from './quick-answers';
import type { Area } from '../../../api/records';

const area = (slug: string) => ({ id: slug, slug, name: slug }) as Area;

describe('where and what the answers save', () => {
  test.each([
    ['the work area when there is one', ['home', 'work'], 'work'],
    ['else the first', ['home', 'shared'], 'home'],
    ['none without areas', [], null],
  ])('new projects go into %s', (_, slugs, expected) => {
    expect(workArea(slugs.map(area))?.slug ?? null).toBe(expected);
  });

  test.each([
    ['a name the cortel has, in other case and spacing', ['Spring launch'], [' spring   LAUNCH '], []],
    ['new names, each once', ['Hiring'], ['Docs', 'docs', ' A  migration '], ['Docs', 'A migration']],
    ['no empty names', [], ['  ', 'Hiring'], ['Hiring']],
  ])('projects to make: %s', (_, existing, wanted, expected) => {
    expect(namesToCreate(existing, wanted)).toEqual(expected);
  });
});

describe('the quick answers', () => {
  test.each([
    ['the first work’s examples while none is chosen', null, [], ['A product launch', 'Hiring', 'Fundraising', 'Next quarter’s plan']],
    ['the chosen work’s examples, then added names', 'code', ['Billing', 'docs'], ['The main product', 'A side project', 'A migration', 'Docs', 'Billing']],
  ] as const)('chips: %s', (_, work, added, expected) => {
    expect(projectChips(work, added)).toEqual(expected);
  });

  test('a pick of another work’s example goes when the work changes; an added one stays', () => {
    const picked = ['Fundraising', 'Billing', 'hiring'];
    expect(pickedShown(projectChips('clients', ['Billing']), picked)).toEqual(['Hiring', 'Billing']);
    expect(pickedShown(projectChips('code', ['Billing']), picked)).toEqual(['Billing']);
  });

  test.each([
    [null, ['Hiring'], 'Pick what describes your work.'],
    ['ops', [], 'Pick or add one project.'],
    ['ops', ['Hiring'], null],
  ] as const)('with work %s and projects %j the button says %s', (work, picked, expected) => {
    expect(quickProblem(work, picked)).toBe(expected);
  });

  test.each([
    ['code', 'bullets', { whatYouDo: 'Builds software.', workingOn: 'Docs, Billing', howAiHelps: 'Answer in bullet points.' }],
    ['other', null, { whatYouDo: '', workingOn: 'Docs, Billing', howAiHelps: '' }],
  ] as const)('About you for %s with style %s', (work, style, expected) => {
    expect(quickBook(work, style, ['Docs', 'Billing'])).toEqual(expected);
  });

  test('the desk shows the answers as not saved, then with the saved projects’ ids', () => {
    const onScreen = quickDesk('code', 'short', ['Docs'], null);
    expect(onScreen.projects).toEqual([{ id: 'quick:docs', name: 'Docs', area: null }]);
    expect(onScreen.items.map((item) => [item.kind, item.label, item.about, item.state])).toEqual([
      ['fact', 'Builds software.', true, 'unsaved'],
      ['preference', 'Keep answers short and direct.', true, 'unsaved'],
    ]);
    const saved = quickDesk('other', null, ['Docs'], new Map([['docs', { id: 'p9', slug: 'docs', name: 'Docs' }]]));
    expect(saved).toEqual({ projects: [{ id: 'p9', name: 'Docs', area: null }], items: [] });
  });
});
