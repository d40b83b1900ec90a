// The pages of a bookmarks import that can still be read: the file's own limit and the pages
// kept today that are left.
import type { Job } from '../../api/records';
import { countPhrase } from '../../kit/format';

export type Imported = NonNullable<Job['imported']>;
export type ImportFolder = Imported['folders'][number];

export interface PagesOffer {
  /** Pages this file may still have read. */
  fileLeft: number;
  /** Pages kept today that are left; null when not known. */
  todayLeft: number | null;
  /** Pages that can be read now. */
  now: number;
}

export function pagesOffer(imported: Imported, todayLeft: number | null): PagesOffer {
  const fileLeft = Math.max(0, imported.pagesMax - imported.pagesRead);
  const now = Math.max(0, Math.min(fileLeft, todayLeft ?? fileLeft));
  return { fileLeft, todayLeft, now };
}

/** The folders the chooser lists: those whose finds wait in a group. */
export function listedFolders(imported: Imported): ImportFolder[] {
  return imported.folders.filter((folder) => folder.reviewGroupId !== null);
}

/** Pages the checked folders still hold. */
export function chosenPages(folders: readonly ImportFolder[], checked: ReadonlySet<string>): number {
  return folders.filter((folder) => checked.has(folder.name)).reduce((sum, folder) => sum + Math.max(0, folder.items - folder.pagesRead), 0);
}

export function offerSentence(offer: PagesOffer): string {
  const today = offer.todayLeft === null ? '' : `, and you have ${countPhrase(offer.todayLeft, 'page')} kept today left`;
  return `Also read the pages in some folders. Quillon reads up to ${offer.fileLeft} more ${offer.fileLeft === 1 ? 'page' : 'pages'} from this file${today}. Each page read counts as one.`;
}

/** Why nothing can be read now; the file's own limit is the job's, not a fixed number. */
export function noPagesSentence(offer: PagesOffer, pagesMax: number): string {
  return offer.fileLeft === 0 ? `This file has had its ${pagesMax} pages read.` : 'No pages kept today are left. Try tomorrow.';
}

export function readButton(chosen: number, offer: PagesOffer): string {
  const pages = Math.min(chosen, offer.now);
  return pages === 0 ? 'Read the pages' : `Read ${countPhrase(pages, 'page')}`;
}

export function folderLine(folder: ImportFolder): string {
  const read = folder.pagesRead > 0 ? ` · ${folder.pagesRead} read` : '';
  return `${folder.name} · ${countPhrase(folder.items, 'bookmark')}${read}`;
}
