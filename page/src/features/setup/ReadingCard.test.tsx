// The home card of the past sessions' reading: what each state says, and how it asks again.
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { FAILED_POLL_MS, READING_POLL_MS, ReadingProgress } from './ReadingCard';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const WHO = { userId: 'u1', cortelId: 'c1' };
type Answer = Parameters<typeof ReadingProgress>[0]['setup']['reading'] extends (...args: never[]) => Promise<infer R> ? R : never;

let answers: (Answer | Error)[];
let asked: number;
let refreshed: number;

const flush = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });

async function show() {
  const setup = {
    reading: async () => {
      asked += 1;
      const next = answers.length > 1 ? answers.shift()! : answers[0]!;
      if (next instanceof Error) throw next;
      return next;
    },
  };
  render(<ReadingProgress setup={setup} who={WHO} readToCheck={async () => void (refreshed += 1)} />);
  await flush();
}

const card = () => screen.queryByRole('region')?.textContent ?? null;

beforeEach(() => {
  vi.useFakeTimers();
  asked = 0;
  refreshed = 0;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('what the card says', () => {
  test.each([
    ['nothing without a reading', null, null],
    ['reading', { state: 'reading', done: 1, total: 3, saved: 1 },
      'Reading your coding sessions1 of 3 sessions read · 1 memory waiting in To check so farOpen To check'],
    ['finished', { state: 'finished', total: 3, saved: 2 }, 'Finished reading your coding sessions2 memories waiting in To check.Open To check'],
    ['ended', { state: 'ended', saved: 0 }, 'Reading stopped: you were signed out0 memories saved. The rest of your past sessions were not read.Open To check'],
    ['waiting without memories', { state: 'waiting', reason: 'Waiting for Codex.', saved: 0 }, 'Reading is waitingWaiting for Codex.'],
    ['waiting with memories', { state: 'waiting', reason: 'Waiting for Codex.', saved: 2 }, 'Reading is waitingWaiting for Codex.2 memories waiting in To check so far'],
    ['limit', { state: 'limit', saved: 1, unread: 1 }, 'Reading stopped at your plan’s limit1 memory saved. 1 session not read.Open To check'],
  ] as [string, Answer, string | null][])('%s', async (_, reading, text) => {
    answers = [reading];
    await show();
    expect(card()).toBe(text);
  });
});

describe('asking again', () => {
  test('while reading every 5 seconds, and To check is refreshed when more memories wait', async () => {
    answers = [
      { state: 'reading', done: 0, total: 2, saved: 0 },
      { state: 'reading', done: 1, total: 2, saved: 1 },
      { state: 'finished', total: 2, saved: 1 },
    ];
    await show();
    expect([asked, refreshed]).toEqual([1, 0]);
    await act(async () => void vi.advanceTimersByTime(READING_POLL_MS));
    await flush();
    expect([asked, refreshed]).toEqual([2, 1]);
    expect(screen.getByRole('progressbar')).toHaveProperty('value', 1);
    await act(async () => void vi.advanceTimersByTime(READING_POLL_MS));
    await flush();
    expect(card()).toContain('Finished reading your coding sessions');
    // Finished: no more questions, and the same count refreshes nothing.
    await act(async () => void vi.advanceTimersByTime(10 * READING_POLL_MS));
    expect([asked, refreshed]).toEqual([3, 1]);
  });

  test('after a failure it says so and asks again after 30 seconds', async () => {
    answers = [new Error('The desktop did not answer.'), { state: 'ended', saved: 0 }];
    await show();
    expect(screen.getByRole('alert').textContent).toBe('Quillon could not tell how far the reading has got. The desktop did not answer.');
    await act(async () => void vi.advanceTimersByTime(FAILED_POLL_MS - 1));
    expect(asked).toBe(1);
    await act(async () => void vi.advanceTimersByTime(1));
    await flush();
    expect(card()).toContain('Reading stopped: you were signed out');
  });
});
