import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { fakeClient, refused } from '../../../tests/unit/fake-client';
import { RELATED_GONE, RELATED_LATER, relatedLooker, type RelatedShown } from './related';

const ID = '11111111-1111-4111-8111-111111111111';
const found = { needsProject: false, nothingToSearch: false, found: true, memories: [], closest: [] };

beforeEach(() => void vi.spyOn(console, 'error').mockImplementation(() => {}));
afterEach(() => vi.restoreAllMocks());

function rig(answers: (() => unknown)[]) {
  const fake = fakeClient();
  let n = 0;
  fake.answer('recordingRelated', () => answers[Math.min(n++, answers.length - 1)]!());
  const shown: RelatedShown[] = [];
  const look = relatedLooker(fake.client, ID, (value) => void shown.push(value));
  return { fake, shown, look, asked: () => fake.named('recordingRelated').length };
}

test('a look happens only when new lines were said', async () => {
  const r = rig([() => found]);
  await r.look(0);
  await r.look(3);
  await r.look(3);
  await r.look(4);
  expect(r.asked()).toBe(2);
  expect(r.shown).toEqual([{ answer: found }, { answer: found }]);
});

test('a 429 shows nothing, and the next tick looks again without new lines', async () => {
  const r = rig([() => { throw refused(429, 'recordingRelated'); }, () => found]);
  await r.look(2);
  expect(r.shown).toEqual([]);
  await r.look(2);
  expect(r.asked()).toBe(2);
  expect(r.shown).toEqual([{ answer: found }]);
});

test.each([
  { status: 404, shown: RELATED_GONE },
  { status: 500, shown: RELATED_LATER },
])('a $status says $shown and looks again at the next tick', async ({ status, shown }) => {
  const r = rig([() => { throw refused(status, 'recordingRelated'); }, () => found]);
  await r.look(1);
  expect(r.shown).toEqual([{ failed: shown }]);
  expect(console.error).toHaveBeenCalledWith('Could not look for notes related to what was said', expect.anything());
  await r.look(1);
  expect(r.asked()).toBe(2);
});
