// Where a saved thing or a file may move, and the sentences that say who will find it there.
import type { Area } from '../../api/records';

export type MoveArea = Pick<Area, 'id' | 'name' | 'visibility' | 'mine' | 'writable'>;

/** From the person's own area: the cortel's other writable areas; from anywhere else: the
 * person's own writable areas. */
export function moveTargets<A extends MoveArea>(currentId: string, areas: readonly A[]): A[] {
  const current = areas.find((area) => area.id === currentId);
  if (current?.mine) return areas.filter((area) => area.writable && !area.mine && area.id !== currentId);
  return areas.filter((area) => area.writable && area.mine && area.id !== currentId);
}

/** Moving between areas is a company cortel's, with the session's `company_edition` on. */
export function mayMove(options: { company: boolean; companyEdition: boolean; canMove: boolean; targets: number }): boolean {
  return options.company && options.companyEdition && options.canMove && options.targets > 0;
}

/** Who will be able to find what moves to `area`. */
export function whoFinds(area: MoveArea, cortelName: string): string {
  if (area.mine) return 'Only you';
  if (area.visibility === 'private') return `People with access to ${area.name}`;
  if (area.visibility === 'shared') return `Everyone in ${cortelName}`;
  return `Everyone in ${area.name}`;
}

export function moveQuestion(area: MoveArea): string {
  return area.mine ? 'Move to your Private area?' : `Move to ${area.name}?`;
}

export function movedSentence(area: MoveArea, cortelName: string): string {
  return area.mine ? 'Moved to your Private area.' : `Moved to ${area.name}. ${whoFinds(area, cortelName)} can find it now.`;
}
