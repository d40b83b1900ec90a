// Where the onboarding opens, from the service's answer, the address and whether the person set
// up before; and what the draft brings back.
import { describe, expect, test } from 'vitest';
import type { AgentOnboarding } from '../../api/records';
import { type CurrentOnboarding, firstStep } from './first-step';

const JOB = '00000000-0000-4000-8000-000000000301';

function record(status: AgentOnboarding['status'], draft: Partial<NonNullable<AgentOnboarding['draft']>> | null = null, firstAnswer = false): AgentOnboarding {
  return {
    id: 'r1',
    status,
    draft: draft && { step: 'tool', ...draft },
    firstAnswer: firstAnswer ? { question: 'Q?', status: 'ready', answer: null } : null,
  } as AgentOnboarding;
}

function current(session: AgentOnboarding | null, more: Partial<CurrentOnboarding> = {}): CurrentOnboarding {
  return { session, work: null, ran: false, linksToReview: null, ...more };
}

describe('the first step', () => {
  test.each([
    ['no record, set up before', current(null), null, true, 'tool'],
    ['no record, new, nothing known', current(null), null, false, 'start'],
    ['no record, new, the work known (acted on as picked)', current(null, { work: 'ops' }), null, false, 'start'],
    ['a failed record counts as none', current(record('failed', { step: 'quick' })), null, true, 'tool'],
    ['a record the tool works on', current(record('saving', { step: 'quick' })), null, true, 'live'],
    ['a waiting record with its draft', current(record('waiting', { step: 'paste' })), null, true, 'paste'],
    ['a waiting record whose draft says start', current(record('waiting', { step: 'start' })), null, false, 'tool'],
    ['a waiting record without a draft', current(record('waiting')), null, false, 'tool'],
    ['a done record without a draft', current(record('done')), null, true, 'live'],
    ['a done record with the draft on picked and a first answer', current(record('done', { step: 'picked' }, true)), null, true, 'ask'],
    ['a done record with the draft on picked', current(record('done', { step: 'picked' })), null, true, 'picked'],
    ['a draft step the page does not know', current(record('waiting', { step: 'elsewhere' })), null, true, 'tool'],
    ['the address asks for the links', current(record('saving')), 'links', true, 'links'],
    ['the address asks for a review with none waiting', current(null), 'picked', true, 'tool'],
    ['the address asks for a review that waits', current(null, { linksToReview: JOB }), 'picked', true, 'picked'],
  ] as const)('%s: %s', (_, answer, asked, onboarded, step) => {
    expect(firstStep(answer, asked, onboarded).step).toBe(step);
  });

  test('a review from the address reads that job and returns to ask once the person ran a setup, else to the tool', () => {
    expect(firstStep(current(null, { linksToReview: JOB, ran: true }), 'picked', true).patch).toMatchObject({ jobId: JOB, pickedReturn: 'ask' });
    expect(firstStep(current(null, { linksToReview: JOB }), 'picked', true).patch).toMatchObject({ jobId: JOB, pickedReturn: 'tool' });
    expect(firstStep(current(null, { ran: true }), 'links', true).patch).toMatchObject({ pickedReturn: 'ask' });
    expect(firstStep(current(null), 'links', true).patch).toMatchObject({ pickedReturn: 'tool' });
  });

  test('only a new person with a known work has it picked for them', () => {
    expect(firstStep(current(null, { work: 'ops' }), null, false).pickWork).toBe('ops');
    expect(firstStep(current(null, { work: 'ops' }), null, true).pickWork).toBeNull();
  });

  test('the draft brings back what the page offers, the links of its job as sent, and whether a first answer was kept', () => {
    const links = [{ kind: 'website' as const, url: 'https://janedoe.com' }];
    const opened = firstStep(current(record('waiting', { work: 'code', style: 'bullets', tool: 'cursor', links, jobId: JOB }, true)), null, true);
    expect(opened.patch).toEqual({ work: 'code', style: 'bullets', tool: 'cursor', links, jobId: JOB, sentLinks: links, firstAnswerKept: true });
    const odd = firstStep(current(record('waiting', { work: 'painting', style: 'loud', tool: 'gemini' })), null, true);
    expect(odd.patch).toEqual({ firstAnswerKept: false });
  });
});
