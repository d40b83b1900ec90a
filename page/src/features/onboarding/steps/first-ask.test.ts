import { describe, expect, test } from 'vitest';
import type { AgentOnboarding, FirstAnswer } from '../../../api/records';
import { suggestedQuestion, waitForFirstAnswer } from './first-ask';

const project = (name: string) => ({ id: name, slug: name, name });
const item = (state: 'saved' | 'to_check') => ({ id: 'i', kind: 'fact' as const, text: 't', state });

describe('the first question offered', () => {
  test.each([
    ['the first answer’s question', { firstAnswer: { question: 'How is hiring going?', status: 'ready', answer: null }, added: [] }, 'How is hiring going?'],
    [
      'the project of the first saved item',
      { added: [{ project: project('Docs'), items: [item('to_check')] }, { project: project('Billing'), items: [item('saved')] }] },
      'Where does Billing stand?',
    ],
    ['the first project when nothing was saved', { added: [{ project: null, items: [] }, { project: project('Docs'), items: [item('to_check')] }] }, 'Where does Docs stand?'],
    ['the week without projects', { added: [] }, 'What am I working on this week?'],
  ])('%s', (_, record, expected) => {
    expect(suggestedQuestion(record as unknown as AgentOnboarding)).toBe(expected);
    expect(suggestedQuestion(null)).toBe('What am I working on this week?');
  });
});

describe('waiting for the first answer', () => {
  const first = (status: FirstAnswer['status']): FirstAnswer => ({ question: 'Q?', status, answer: null });

  function rig(reads: (FirstAnswer | Error)[]) {
    let clock = 0;
    const waits: number[] = [];
    let read = 0;
    return {
      waits,
      reads: () => read,
      parts: {
        now: () => clock,
        pause: async (ms: number) => {
          waits.push(ms);
          clock += ms;
        },
        read: async () => {
          const next = reads[Math.min(read++, reads.length - 1)]!;
          if (next instanceof Error) throw next;
          return next;
        },
      },
    };
  }

  test('reads every 1.5 s, past a failed read, until the answer is ready', async () => {
    const wait = rig([first('preparing'), new Error('offline'), first('ready')]);
    expect((await waitForFirstAnswer(first('preparing'), wait.parts))?.status).toBe('ready');
    expect(wait.waits).toEqual([1500, 1500, 1500]);
  });

  test('an answer still preparing after a minute counts as failed', async () => {
    const wait = rig([first('preparing')]);
    expect((await waitForFirstAnswer(first('preparing'), wait.parts))?.status).toBe('failed');
    expect(wait.reads()).toBe(40);
  });

  test('an answer not preparing is not read again', async () => {
    const wait = rig([first('ready')]);
    expect(await waitForFirstAnswer(first('failed'), wait.parts)).toEqual(first('failed'));
    expect(await waitForFirstAnswer(null, wait.parts)).toBeNull();
    expect(wait.reads()).toBe(0);
  });
});
