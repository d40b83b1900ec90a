// What the folder sync knows of a file without reading it: whether such a file is sent and as
// what media type, what stands for a listed version or a content, and the size limits.
import { fnv1a } from '../kit/hash';
import type { Native } from '../bridge/native';
import { lastName } from './capture-sync';

export type WatchKind = Parameters<Native['watchAdd']>[1];
export type FileInfo = NonNullable<Awaited<ReturnType<Native['watchFiles']>>>[number];

export const SIZE_LIMIT = 10 * 1024 * 1024;
export const DIRECT_SIZE_LIMIT = 50 * 1024 * 1024;

const MEDIA_TYPES: Record<string, string> = {
  md: 'text/markdown',
  markdown: 'text/markdown',
  txt: 'text/plain',
  csv: 'text/csv',
  html: 'text/html',
  pdf: 'application/pdf',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  pptx: 'application/vnd.openxmlformats-officedocument.presentationml.presentation',
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
};

const WatchKinds: readonly string[] = ['folder', 'obsidian'];
export const isWatchKind = (kind: string): kind is WatchKind => WatchKinds.includes(kind);

/** The media type of a file by its name alone, or null when such a file is not sent. */
export function fileKind(path: string, kind: WatchKind): string | null {
  const name = lastName(path);
  if (name.startsWith('~$') || name.startsWith('.~lock.')) return null;
  const extension = name.slice(name.lastIndexOf('.') + 1).toLowerCase();
  if (kind === 'obsidian') return extension === 'md' ? MEDIA_TYPES.md! : null;
  return Object.hasOwn(MEDIA_TYPES, extension) ? MEDIA_TYPES[extension]! : null;
}

/** What stands for a file's content: the length of its base64 text and the text's hash. */
export function contentSum(base64: string): string {
  return `${base64.length}:${fnv1a(base64).toString(16)}`;
}

/** What stands for a listed version of a file: its size and modification time. */
export function listingStamp(info: FileInfo): string {
  return `${info.size}:${info.modifiedMs}`;
}

export function sizeLimit(direct: boolean): number {
  return direct ? DIRECT_SIZE_LIMIT : SIZE_LIMIT;
}

/** Whether a file read as base64 is over the limit. */
export const tooBig = (base64: string, limit: number) => base64.length > (limit * 4) / 3;

/** Whether a path lies under a watched place. */
export function isInside(path: string, place: string): boolean {
  return path.startsWith(`${place}/`) || path.startsWith(`${place}\\`);
}
