import { afterEach, describe, expect, it, vi } from 'vitest';
import { HOLD_MS, talkKey } from './talk-key';

/** Runs key events ("down", "up", or a wait in ms) and gives what the quick bar did. */
function run(startOpen: boolean, steps: (string | number)[]) {
  vi.useFakeTimers();
  let open = startOpen;
  const did: string[] = [];
  const key = talkKey({
    isOpen: () => open,
    openAsking: () => {
      open = true;
      did.push('open');
    },
    close: () => {
      open = false;
      did.push('close');
    },
    focus: () => did.push('focus'),
    stopReading: () => did.push('quiet'),
    startHold: () => did.push('record'),
    endHold: () => did.push('words'),
  });
  for (const step of steps) {
    if (typeof step === 'number') vi.advanceTimersByTime(step);
    else key.key(step === 'down');
  }
  return { did, open };
}

afterEach(() => vi.useRealTimers());

describe('the talk key', () => {
  it.each([
    ['a tap opens, the next tap closes', false, ['down', 'up', 'down', 'up'], ['quiet', 'open', 'quiet', 'close'], false],
    ['a hold while closed opens and records; the release leaves it open', false, ['down', HOLD_MS, 'up'], ['quiet', 'open', 'record', 'words', 'focus'], true],
    ['a hold while open records and stays open', true, ['down', HOLD_MS + 100, 'up'], ['quiet', 'record', 'words', 'focus'], true],
    ['key repeat while held is ignored', false, ['down', 100, 'down', 100, 'down', HOLD_MS, 'up'], ['quiet', 'open', 'record', 'words', 'focus'], true],
    ['a release before the hold delay is a tap', false, ['down', HOLD_MS - 1, 'up', 1000], ['quiet', 'open'], true],
    ['a release with no press does nothing', true, ['up'], [], true],
  ] as const)('%s', (_case, startOpen, steps, did, open) => {
    expect(run(startOpen, [...steps])).toEqual({ did, open });
  });
});
