// A drop of files from another program, as the desktop hands it over: folders and what it could
// not read are told at once, files too large to take this way are let go, and the others are
// read one after another and added as they come, like files chosen in the sheet.
import type { DroppedFilesAdapter } from '../../shell/dropped-files';
import { DROPPED_FILE_LIMIT } from '../../shell/dropped-files';
import type { FilesDropped } from '../../shell/records';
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
