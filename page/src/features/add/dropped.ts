// A drop of files from another program, as the desktop hands it over: folders and what it could
// not read are told at once, files too large to take this way are let go, and the others are
// read one after another and added as they come, like files chosen in the sheet. Let go on one
// of the page's own drop zones, the files reach it as a drop from the webview would.
import type { DroppedFilesAdapter } from '../../bridge/dropped-files';
import { DROPPED_FILE_LIMIT } from '../../bridge/dropped-files';
import type { FilesDropped } from '../../bridge/records';
import { foldersSentence, tooLargeSentence, unreadSentence } from './veil';

export async function takeDropped(
  drop: FilesDropped,
  files: Pick<DroppedFilesAdapter, 'read' | 'release'>,
  add: (file: File) => void,
  tell: (sentence: string) => void,
): Promise<void> {
  const folders = drop.refused.filter((refused) => refused.why === 'folder').length;
  if (folders > 0) tell(foldersSentence(folders));
  const unread = drop.refused.filter((refused) => refused.why === 'unreadable').map((refused) => refused.name);
  for (const file of drop.files) {
    if (file.size > DROPPED_FILE_LIMIT) {
      files.release(file);
      tell(tooLargeSentence(file.name));
      continue;
    }
    try {
      add(await files.read(file));
    } catch (error) {
      console.error('Quillon could not read a dropped file', error);
      unread.push(file.name);
    }
  }
  if (unread.length > 0) tell(unreadSentence(unread));
}

/** Lets every file of a drop go unread. */
export function releaseDropped(drop: FilesDropped, files: Pick<DroppedFilesAdapter, 'release'>): void {
  for (const file of drop.files) files.release(file);
}

/** The element at a point of the window that takes a drag over it, as the page's own drop zones
 * do (they accept it by cancelling the drag over them); null where nothing does. */
export function dropZoneAt(x: number, y: number): Element | null {
  const target = document.elementFromPoint(x, y);
  if (!target) return null;
  const probe = new DragEvent('dragover', { dataTransfer: new DataTransfer(), bubbles: true, cancelable: true });
  return target.dispatchEvent(probe) ? null : target;
}

/** Drops files on an element of the page. */
export function dropOn(target: Element, files: readonly File[]): void {
  const data = new DataTransfer();
  for (const file of files) data.items.add(file);
  target.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
}
