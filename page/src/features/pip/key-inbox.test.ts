import { describe, expect, it } from 'vitest';
import { type KeyListener, keyInbox } from './key-inbox';

/** Runs steps against one inbox and gives what each view heard. Steps: "down", "up", "ask" (the
 * program's events), "A" / "B" (that view starts to listen), "-A" (A stops), "A hands on key" or
 * "A hands on ask". */
function run(steps: string[]): { A: string[]; B: string[] } {
  const inbox = keyInbox();
  const heard = { A: [] as string[], B: [] as string[] };
  const view = (name: 'A' | 'B'): KeyListener => ({
    key: (down) => heard[name].push(down ? 'down' : 'up'),
    open: () => heard[name].push('ask'),
  });
  const views = { A: view('A'), B: view('B') };
  const stops = new Map<string, () => void>();
  const named = (name: string | undefined) => (name === 'B' ? views.B : views.A);
  for (const step of steps) {
    const [who, , , what] = step.split(' ');
    if (step === 'down' || step === 'up') inbox.key(step === 'down');
    else if (step === 'ask') inbox.open();
    else if (step.startsWith('-')) stops.get(step.slice(1))?.();
    else if (what) inbox.handOn(named(who), what === 'ask' ? 'open' : 'key');
    else stops.set(step, inbox.attach(named(step)));
  }
  return heard;
}

describe('the quick bar’s talk key between its views', () => {
  it.each([
    ['a view that listens hears each press and release at once', ['A', 'down', 'up', 'down', 'up'], ['down', 'up', 'down', 'up'], []],
    ['a tap before any view listens reaches the first view as a tap, and only it', ['down', 'up', 'A', '-A', 'B'], ['down', 'up'], []],
    ['a press still down when the view comes reaches it as a press, its release as it comes', ['down', 'A', 'up'], ['down', 'up'], []],
    ['key repeats and taps while no view listens are one press', ['down', 'down', 'up', 'down', 'up', 'A'], ['down', 'up'], []],
    ['Ask while no view listens reaches the first view', ['ask', 'A'], ['ask'], []],
    ['between two views a press waits for the second', ['A', '-A', 'down', 'up', 'B'], [], ['down', 'up']],
    [
      'a press the listening view hands on reaches the next view, with the release that came meanwhile',
      ['A', 'down', 'A hands on key', 'up', '-A', 'B'],
      ['down'],
      ['down', 'up'],
    ],
    ['a press handed on by a view that has gone reaches the view listening now', ['A', 'down', 'up', '-A', 'B', 'A hands on key'], ['down', 'up'], ['down', 'up']],
    ['an Ask handed on reaches the next view as an Ask', ['A', 'ask', 'A hands on ask', 'B'], ['ask'], ['ask']],
    ['a view that handed on and stops late does not silence the next', ['A', 'ask', 'A hands on ask', 'B', '-A', 'down'], ['ask'], ['ask', 'down']],
  ])('%s', (_case, steps, a, b) => {
    expect(run(steps)).toEqual({ A: a, B: b });
  });
});
