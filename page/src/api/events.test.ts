import { describe, expect, test } from 'vitest';
import { dataOf, eventData } from './events';

/** A body that arrives in the given pieces of bytes; `cancelled` turns true when the reader gives up. */
function bodyOf(pieces: (string | Uint8Array)[]) {
  const state = { cancelled: false };
  const encoder = new TextEncoder();
  const queue = pieces.map((piece) => (typeof piece === 'string' ? encoder.encode(piece) : piece));
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      const next = queue.shift();
      if (next) controller.enqueue(next);
      else controller.close();
    },
    cancel() {
      state.cancelled = true;
    },
  });
  return { body, state };
}

async function all(pieces: (string | Uint8Array)[]): Promise<string[]> {
  const seen: string[] = [];
  for await (const data of eventData(bodyOf(pieces).body)) seen.push(data);
  return seen;
}

describe('reading an event stream', () => {
  test.each([
    ['whole events', ['data: 1\n\ndata: 2\n\n'], ['1', '2']],
    ['an event split across reads', ['data: {"a"', ':1}\n', '\ndata: 2\n\n'], ['{"a":1}', '2']],
    ['names, ids and comments around the data', ['event: delta\nid: 7\n: note\ndata: 3\n\n'], ['3']],
    ['several data lines, joined by a line feed', ['data: [1,\ndata:2]\n\n'], ['[1,\n2]']],
    ['all white space after "data:" removed', ['data: \t 4\n\n'], ['4']],
    ['an event without data skipped', ['event: ping\n\ndata:\n\ndata: 5\n\n'], ['5']],
    ['an unfinished event at the end dropped', ['data: 6\n\ndata: 7\n'], ['6']],
    ['carriage returns and line feeds never ending an event', ['data: 8\r\n\r\ndata: 9\r\n\r\n'], []],
  ])('%s', async (_, pieces, expected) => {
    expect(await all(pieces)).toEqual(expected);
  });

  test('a character cut between two reads is decoded whole', async () => {
    const bytes = new TextEncoder().encode('data: "Grüße"\n\n');
    const cut = bytes.indexOf(0xc3) + 1;
    expect(await all([bytes.slice(0, cut), bytes.slice(cut)])).toEqual(['"Grüße"']);
  });

  test('a reader that stops early cancels the body, so the connection closes', async () => {
    const { body, state } = bodyOf(['data: 1\n\n', 'data: 2\n\n', 'data: 3\n\n']);
    for await (const data of eventData(body)) {
      if (data === '1') break;
    }
    expect(state.cancelled).toBe(true);
  });

  test('the data of one event', () => {
    expect(dataOf('data: {"type":"delta"}')).toBe('{"type":"delta"}');
    expect(dataOf(': only a comment')).toBeNull();
  });
});
