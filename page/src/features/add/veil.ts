// What a drag over the page carries, and what a drop of it adds.
import { isWebAddress } from '../../domain/ask-box/intent';
import { DROPPED_FILE_LIMIT } from '../../bridge/dropped-files';

export type DragKind = 'files' | 'link' | 'text';

/** Files first, then an address list, then plain text; anything else is not ours. */
export function dragKind(types: readonly string[]): DragKind | null {
  if (types.includes('Files')) return 'files';
  if (types.includes('text/uri-list')) return 'link';
  if (types.includes('text/plain')) return 'text';
  return null;
}

/** The first address of an address list: its lines that are not empty and not comments. */
export function firstAddress(uriList: string): string | null {
  for (const line of uriList.split(/\r?\n/)) {
    const trimmed = line.trim();
    if (trimmed !== '' && !trimmed.startsWith('#')) return trimmed;
  }
  return null;
}

export type Dropped = { link: string } | { note: string } | null;

/** What a drop without files adds: a web address to read, else text to save as a note. */
export function droppedText(uriList: string, plain: string): Dropped {
  const text = (firstAddress(uriList) ?? plain).trim();
  if (isWebAddress(text)) return { link: text };
  const note = plain.trim();
  return note === '' ? null : { note };
}

/** The toast for dropped folders. */
export function foldersSentence(count: number): string {
  const what = count === 1 ? 'A folder' : `${count} folders`;
  return `${what} can’t be added this way. Open it and drop the files inside.`;
}

/** The toast for dropped things that could not be read (gone, not a plain file, not allowed). */
export function unreadSentence(names: readonly string[]): string {
  if (names.length === 1) return `Quillon couldn’t read ${names[0]}, so it wasn’t added.`;
  return `Quillon couldn’t read ${names.length} of the dropped files, so they weren’t added.`;
}

/** The toast for a file dropped from another program that is too large to take this way. */
export function tooLargeSentence(name: string): string {
  const limit = DROPPED_FILE_LIMIT / (1024 * 1024);
  return `${name} is over ${limit} MB, too large to drop in. Choose it in Add instead.`;
}

/** Splits what was dropped into files and folders. */
export function filesAndFolders(data: Pick<DataTransfer, 'items' | 'files'>): { files: File[]; folders: number } {
  const files: File[] = [];
  let folders = 0;
  const items = [...data.items].filter((item) => item.kind === 'file');
  if (items.length === 0) return { files: [...data.files], folders: 0 };
  for (const item of items) {
    const entry = item.webkitGetAsEntry?.();
    if (entry?.isDirectory) {
      folders += 1;
      continue;
    }
    const file = item.getAsFile();
    if (file) files.push(file);
  }
  return { files, folders };
}
