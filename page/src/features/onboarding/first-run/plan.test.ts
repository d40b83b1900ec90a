import { describe, expect, test } from 'vitest';
import { answeredKinds, kindWords, minutesLeft, nameFromEmail, stagesFor, startAsks } from './plan';

describe('the first run’s rules', () => {
  test.each([
    ['jane.doe+work@x.com', 'Jane Doe Work'],
    ['ada_byrne-lovelace@example.com', 'Ada Byrne Lovelace'],
    ['maya@example.com', 'Maya'],
    ['..@x.com', '..@x.com'],
  ])('the name from %s is %s', (email, name) => {
    expect(nameFromEmail(email)).toBe(name);
  });

  test('the minutes left go from ten to two over six steps, never below one', () => {
    expect([1, 2, 3, 4, 5, 6].map((k) => minutesLeft(k, 6))).toEqual([10, 8, 7, 5, 4, 2]);
    expect(minutesLeft(1, 1)).toBe(10);
    expect(minutesLeft(9, 6)).toBe(1);
  });

  test('a personal cortel brings things in, a company picks its areas; both have six stages', () => {
    expect(stagesFor('personal')).toEqual(['account', 'who', 'tools', 'about', 'bring', 'connect']);
    expect(stagesFor(null)).toEqual(stagesFor('personal'));
    expect(stagesFor('company')).toEqual(['account', 'who', 'tools', 'about', 'areas', 'connect']);
  });

  test('the answers feed their kinds, told in kind order', () => {
    expect(answeredKinds(['', 'a board pack', ''])).toEqual([0, 1]);
    expect(kindWords(answeredKinds(['I keep books', '', 'Remember'])) ).toBe('preferences, facts and lessons');
    expect(answeredKinds(['  ', '', ''])).toEqual([]);
  });

  test.each([
    ['', { step: 1, kind: null, tools: [], tool: null, sub: 1, plan: null }],
    ['?onboarding=1&step=4&tools=claude,cc', { step: 4, kind: 'personal', tools: ['claude', 'cc'] }],
    ['?step=2&kind=company&plan=free&tool=gpt&sub=3', { step: 2, kind: 'company', plan: 'free', tool: 'gpt', sub: 3 }],
    ['?step=x&kind=team&plan=maybe', { step: 1, kind: null, plan: null }],
  ])('the address %j starts the run with %j', (search, asks) => {
    expect(startAsks(search)).toMatchObject(asks);
  });
});
