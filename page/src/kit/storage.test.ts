import { z } from 'zod';
import { expect, test, vi } from 'vitest';
import { readStored } from './storage';

const Counts = z.record(z.string(), z.number());
const storeOf = (entries: Record<string, string>) => ({ getItem: (key: string) => entries[key] ?? null });

test.each([
  ['a record of the schema', '{"a":1}', { a: 1 }, null],
  ['no record', undefined, {}, null],
  ['a text that is not JSON', '{"a":', {}, 'not-json'],
  ['a record the schema refuses', '{"a":"one"}', {}, 'refused'],
])('%s reads as %j', (_, text, read, why) => {
  const unreadable = vi.fn();
  const store = storeOf(text === undefined ? {} : { counts: text });
  expect(readStored('counts', Counts, {}, store, unreadable)).toEqual(read);
  expect(unreadable.mock.calls.map(([told]) => (told as { kind: string }).kind)).toEqual(why ? [why] : []);
});

test('a storage that cannot be read, or none, holds nothing', () => {
  const refusing = { getItem: () => { throw new Error('SecurityError'); } };
  expect(readStored('counts', Counts, { none: 0 }, refusing)).toEqual({ none: 0 });
  expect(readStored('counts', Counts, { none: 0 }, null)).toEqual({ none: 0 });
});
