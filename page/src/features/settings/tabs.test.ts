import { expect, test } from 'vitest';
import { GAP, shownTab, type TabContext, visibleEntries } from './tabs';

const person: TabContext = { company: false, isAdmin: false, chatShell: false, desktop: true };

test.each([
  ['desktop', person, 'desktop'],
  ['desktop', { ...person, desktop: false }, 'about'],
  ['chats', person, 'about'],
  ['chats', { ...person, chatShell: true }, 'chats'],
  ['company', person, 'about'],
  ['company', { ...person, company: true }, 'company'],
  ['early-access', person, 'about'],
  ['early-access', { ...person, isAdmin: true }, 'early-access'],
  ['developer', person, 'tools'],
  ['gap', person, 'about'],
  ['nowhere', person, 'about'],
  [undefined, person, 'about'],
] as const)('the tab %s shows %s', (tab, context, shown) => {
  expect(shownTab(tab, context).id).toBe(shown);
});

test('the navigation lists what this person may see, in order, with the spacer before the account', () => {
  const ids = (context: TabContext) => visibleEntries(context).map((entry) => (entry === GAP ? GAP : entry.id));
  expect(ids({ company: false, isAdmin: false, chatShell: false, desktop: false })).toEqual([
    'about', 'tools', 'apps', 'automatic', 'instructions', 'updates', 'areas', 'activity', 'browsers', GAP, 'plan',
  ]);
  expect(ids({ company: true, isAdmin: true, chatShell: true, desktop: true })).toEqual([
    'about', 'tools', 'apps', 'automatic', 'instructions', 'updates', 'areas', 'activity', 'chats', 'browsers', 'desktop', GAP,
    'plan', 'company', 'early-access',
  ]);
  const about = visibleEntries({ ...person, company: true })[0];
  expect(about !== GAP && about?.label({ ...person, company: true })).toBe('About the company');
});
