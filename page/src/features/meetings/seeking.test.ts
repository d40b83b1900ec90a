import { describe, expect, it } from 'vitest';
import { playFromMoment, type Seekable } from './seeking';

/** A player whose seeks land where `landing` says, each finished with "seeked". */
class Player extends EventTarget implements Seekable {
  readyState = 0;
  asked: number[] = [];
  played = 0;
  private at = 0;
  constructor(private landing: (asked: number, count: number) => number) {
    super();
  }
  get currentTime() {
    return this.at;
  }
  set currentTime(asked: number) {
    this.asked.push(asked);
    this.at = this.landing(asked, this.asked.length);
    queueMicrotask(() => this.dispatchEvent(new Event('seeked')));
  }
  play() {
    this.played += 1;
    return Promise.resolve();
  }
  loaded() {
    this.readyState = 1;
    this.dispatchEvent(new Event('loadedmetadata'));
  }
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('playing a recording from a moment', () => {
  it('waits for the length of the file before it seeks, and plays at once', async () => {
    const player = new Player((asked) => asked);
    playFromMoment(player, 61);
    expect(player.asked).toEqual([]);
    expect(player.played).toBe(1);
    player.loaded();
    await settled();
    expect(player.asked).toEqual([61]);
  });

  it.each([
    ['lands where asked', (asked: number) => asked, [61]],
    ['lands at the start once, then where asked', (asked: number, n: number) => (n === 1 ? 0.02 : asked), [61, 61]],
    ['lands close enough', (asked: number) => asked - 0.3, [61]],
    ['never lands near: asks three times and stops', () => 0, [61, 61, 61]],
  ])('a seek that %s', async (_, landing, asked) => {
    const player = new Player(landing);
    player.readyState = 1;
    playFromMoment(player, 61);
    for (let round = 0; round < 5; round += 1) await settled();
    expect(player.asked).toEqual(asked);
  });
});
