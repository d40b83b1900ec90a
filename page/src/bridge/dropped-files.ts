// Files dropped on the window from another program. The desktop takes such a drag itself (the
// webview would hand the page only their addresses), says when one is over the window, and holds
// the dropped files open; the page reads each in slices into a file of its own, as if the person
// had chosen it, and lets the desktop close it.
import { bytesOf } from '../kit/base64';
import { type Unsubscribe, subscription } from './host';
import type { Native } from './native';
import type { DroppedFile, FilesDropped } from './records';

/** Bytes asked for at once: a slice crosses the bridge as base64 in one message. */
export const DROPPED_SLICE = 4 * 1024 * 1024;
/** The largest file the page takes from a drop: it is held whole in the page until it is sent. */
export const DROPPED_FILE_LIMIT = 256 * 1024 * 1024;

export interface DroppedFilesAdapter {
  /** Told true when a drag of files comes over the window, false when it leaves or is let go. */
  onDrag: (handler: (on: boolean) => void) => Unsubscribe;
  onDrop: (handler: (drop: FilesDropped) => void) => Unsubscribe;
  /** The held file as a file of the page; the desktop closes it afterwards, read or not. */
  read: (file: DroppedFile) => Promise<File>;
  /** Lets the desktop close a file the page will not read. */
  release: (file: DroppedFile) => void;
}

type DropNative = Pick<Native, 'onFileDrag' | 'onFilesDropped' | 'droppedRead' | 'droppedRelease'>;

export function droppedFilesAdapter(native: DropNative): DroppedFilesAdapter {
  const release = (file: DroppedFile) => {
    native.droppedRelease(file.id).catch(() => {});
  };
  return {
    onDrag: (handler) => subscription(native.onFileDrag, handler),
    onDrop: (handler) => subscription(native.onFilesDropped, handler),
    read: async (file) => {
      try {
        const parts: Uint8Array<ArrayBuffer>[] = [];
        let read = 0;
        while (read < file.size) {
          const bytes = bytesOf(await native.droppedRead(file.id, read, Math.min(DROPPED_SLICE, file.size - read)));
          // A file cut short since the drop would never finish.
          if (bytes.length === 0) throw new Error(`${file.name} got shorter while it was read`);
          parts.push(bytes as Uint8Array<ArrayBuffer>);
          read += bytes.length;
        }
        return new File(parts, file.name, { type: file.type, lastModified: file.modifiedMs });
      } finally {
        release(file);
      }
    },
    release,
  };
}
