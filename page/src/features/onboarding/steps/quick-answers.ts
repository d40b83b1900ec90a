// The quick answers' rules: which project chips show, when they can be saved, what About you
// gets, and what the desk shows of them.
import type { ProjectRef } from '../../../api/records';
import type { DeskPart } from '../desk-merge';
import { sameName } from '../desk-merge';
import type { DeskItemState } from '../desk-story';
import { STYLES, WORKS, type StyleId, type WorkId } from '../flow';
import type { BookDraft } from './saving';

const workOf = (id: WorkId | null) => WORKS.find((work) => work.id === id) ?? null;

/** The chips of "What are you working on?": the work's example projects (the first work's while
 * none is chosen), then the added names that are not among them. */
export function projectChips(work: WorkId | null, added: readonly string[]): string[] {
  const examples = (workOf(work) ?? WORKS[0]!).projects;
  const shown = new Set(examples.map(sameName));
  return [...examples, ...added.filter((name) => !shown.has(sameName(name)))];
}

/** The picked names still on screen, in chip order: a pick of another work's examples goes when
 * the work changes. */
export function pickedShown(chips: readonly string[], picked: readonly string[]): string[] {
  const keys = new Set(picked.map(sameName));
  return chips.filter((chip) => keys.has(sameName(chip)));
}

/** Why "Save these" is not ready yet, or null when it is. */
export function quickProblem(work: WorkId | null, picked: readonly string[]): string | null {
  if (!work) return 'Pick what describes your work.';
  if (picked.length === 0) return 'Pick or add one project.';
  return null;
}

/** About you's first draft from the answers. */
export function quickBook(work: WorkId | null, style: StyleId | null, picked: readonly string[]): BookDraft {
  return {
    whatYouDo: workOf(work)?.who ?? '',
    workingOn: picked.join(', '),
    howAiHelps: STYLES.find((one) => one.id === style)?.rule ?? '',
  };
}

/** The answers on the desk: the picked projects (with their ids once saved), the who line as a
 * fact and the style's rule as a preference about you. */
export function quickDesk(
  work: WorkId | null,
  style: StyleId | null,
  picked: readonly string[],
  saved: ReadonlyMap<string, ProjectRef> | null,
): DeskPart {
  const state: DeskItemState = saved ? 'saved' : 'unsaved';
  const book = quickBook(work, style, picked);
  return {
    projects: picked.map((name) => ({ id: saved?.get(sameName(name))?.id ?? `quick:${sameName(name)}`, name, area: null })),
    items: [
      ...(book.whatYouDo ? [{ id: 'quick:who', kind: 'fact' as const, label: book.whatYouDo, about: true, state }] : []),
      ...(book.howAiHelps ? [{ id: 'quick:style', kind: 'preference' as const, label: book.howAiHelps, about: true, state }] : []),
    ],
  };
}
