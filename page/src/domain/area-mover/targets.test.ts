import { describe, expect, test } from 'vitest';
import { type MoveArea, mayMove, moveQuestion, moveTargets, movedSentence, whoFinds } from './targets';

const area = (id: string, over: Partial<MoveArea> = {}): MoveArea => ({
  id,
  name: id,
  visibility: 'shared',
  mine: false,
  writable: true,
  ...over,
});
const areas = [
  area('Private', { mine: true, visibility: 'private' }),
  area('Team'),
  area('Board', { visibility: 'group' }),
  area('Legal', { visibility: 'private' }),
  area('Archive', { writable: false }),
  area('Old private', { mine: true, visibility: 'private', writable: false }),
];

describe('where a thing may move', () => {
  test.each([
    { from: 'Private', to: ['Team', 'Board', 'Legal'] },
    { from: 'Team', to: ['Private'] },
    { from: 'Archive', to: ['Private'] },
    { from: 'unknown', to: ['Private'] },
  ])('from $from', ({ from, to }) => {
    expect(moveTargets(from, areas).map((target) => target.id)).toEqual(to);
  });

  test.each([
    { company: true, companyEdition: true, canMove: true, targets: 2, offered: true },
    { company: false, companyEdition: true, canMove: true, targets: 2, offered: false },
    { company: true, companyEdition: false, canMove: true, targets: 2, offered: false },
    { company: true, companyEdition: true, canMove: false, targets: 2, offered: false },
    { company: true, companyEdition: true, canMove: true, targets: 0, offered: false },
  ])('offered: $offered (company $company, flag $companyEdition, can move $canMove, $targets targets)', ({ offered, ...options }) => {
    expect(mayMove(options)).toBe(offered);
  });

  test.each([
    ['Private', 'Move to your Private area?', 'Only you', 'Moved to your Private area.'],
    ['Team', 'Move to Team?', 'Everyone in Finch Studio', 'Moved to Team. Everyone in Finch Studio can find it now.'],
    ['Board', 'Move to Board?', 'Everyone in Board', 'Moved to Board. Everyone in Board can find it now.'],
    ['Legal', 'Move to Legal?', 'People with access to Legal', 'Moved to Legal. People with access to Legal can find it now.'],
  ])('the sentences of %s', (id, question, who, moved) => {
    const target = areas.find((candidate) => candidate.id === id)!;
    expect([moveQuestion(target), whoFinds(target, 'Finch Studio'), movedSentence(target, 'Finch Studio')]).toEqual([question, who, moved]);
  });
});
