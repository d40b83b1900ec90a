// What the page remembers of a multipart upload, so that one cut off can carry on from the parts
// that reached storage when the same file is chosen again within the hour.
import { pageStorage, readStored } from '../kit/storage';
import { ApiError } from './client';
import { HOUR_MS, UploadState, type UploadKind, type UploadProvider } from './records';

export const UPLOAD_PREFIX = 'qv.upload.';

/** The page's storage, or a view of it, as far as the upload bookkeeping uses it. */
export type UploadStore = Pick<Storage, 'getItem' | 'setItem' | 'removeItem' | 'key' | 'length'>;

/** What a caller asks to upload. */
export interface UploadRequest {
  file: File;
  kind: UploadKind;
  areaId?: string;
  projectId?: string;
  title?: string;
  provider?: UploadProvider;
  /** The service's id of the watched file this upload captures. */
  captureFile?: string;
}

export const UPLOAD_FAILED = 'The file couldn’t be uploaded. Try again.';

/** A storage seen through a key prefix: only its entries under the prefix, with the prefix left
 * off, so one part of the page can keep its uploads apart from the others'. */
export function prefixedStore(store: UploadStore, prefix: string): UploadStore {
  const keys = () => {
    const found: string[] = [];
    for (let i = 0; i < store.length; i++) {
      const key = store.key(i);
      if (key?.startsWith(prefix)) found.push(key.slice(prefix.length));
    }
    return found;
  };
  return {
    getItem: (key) => store.getItem(prefix + key),
    setItem: (key, value) => store.setItem(prefix + key, value),
    removeItem: (key) => store.removeItem(prefix + key),
    key: (index) => keys()[index] ?? null,
    get length() {
      return keys().length;
    },
  };
}

/** One key per file and target: the same file sent to the same place carries on. */
export function uploadKey(request: UploadRequest): string {
  const { file } = request;
  const identity = [
    file.name,
    file.size,
    file.lastModified,
    request.kind,
    request.areaId ?? '',
    request.projectId ?? '',
    request.provider ?? '',
  ];
  return `${UPLOAD_PREFIX}${JSON.stringify(identity)}`;
}

function isExpired(state: UploadState, now: number): boolean {
  return now - state.savedAt > HOUR_MS;
}

/** The valid entry stored under a key, or null; a storage that cannot be read holds nothing. */
function entryAt(store: UploadStore, key: string): UploadState | null {
  const state = readStored(key, UploadState, null, store);
  return state?.key === key ? state : null;
}

/** Removes an entry; a storage that cannot be written is left as it is. */
export function forgetUpload(key: string, store: UploadStore | null = pageStorage()): void {
  try {
    store?.removeItem(key);
  } catch {
    // Nothing more can be done; the listing removes it once it expires.
  }
}

/** Writes an entry; the upload goes on unremembered when the storage cannot be written. */
export function saveUpload(store: UploadStore, state: UploadState): void {
  try {
    store.setItem(state.key, JSON.stringify(state));
  } catch {
    // A full or refused storage only costs the chance to carry on later.
  }
}

/** The stored state to carry on from, for this file; an expired or mismatched one is removed. */
export function storedUpload(store: UploadStore, key: string, size: number, now = Date.now()): UploadState | null {
  const state = entryAt(store, key);
  if (state && !isExpired(state, now) && state.size === size) return state;
  // Expired, made for another file or unreadable: never offered again.
  forgetUpload(key, store);
  return null;
}

function keysUnder(store: UploadStore): string[] {
  const keys: string[] = [];
  for (let i = 0; i < store.length; i++) {
    const key = store.key(i);
    if (key?.startsWith(UPLOAD_PREFIX)) keys.push(key);
  }
  return keys;
}

/**
 * Every upload that can still carry on, newest first. Entries that cannot be read, do not match
 * their key or are older than an hour are removed on the way.
 */
export function listUnfinished(store: UploadStore | null = pageStorage(), now = Date.now()): UploadState[] {
  if (!store) return [];
  let keys: string[];
  try {
    keys = keysUnder(store);
  } catch {
    return [];
  }
  const kept: UploadState[] = [];
  for (const key of keys) {
    const state = entryAt(store, key);
    if (state && !isExpired(state, now)) kept.push(state);
    else forgetUpload(key, store);
  }
  return kept.sort((a, b) => b.savedAt - a.savedAt);
}

/** The bytes of one part: the part size, or what is left for the last part. */
export function partBytes(size: number, partSize: number, n: number): number {
  return Math.max(0, Math.min(partSize, size - (n - 1) * partSize));
}

/** How much of the file reached storage, in whole percent. */
export function uploadPercent(state: UploadState): number {
  if (state.size === 0) return 0;
  const parts = new Set(state.done.map((part) => part.n));
  let bytes = 0;
  for (const n of parts) bytes += partBytes(state.size, state.partSize, n);
  return Math.floor((bytes / state.size) * 100);
}

/** A file chosen again in the add sheet is the one an unfinished upload was sending. */
export function matchesUnfinished(state: UploadState, file: File): boolean {
  return (
    state.kind === 'file' &&
    state.name === file.name &&
    state.size === file.size &&
    state.lastModified === file.lastModified
  );
}

/** The request that carries on an unfinished upload with the file chosen again. */
export function carryOnRequest(state: UploadState, file: File): UploadRequest {
  const { kind, areaId, projectId, title, provider } = state;
  return { file, kind, areaId, projectId, title, provider };
}

/** The sentence for a failed upload: the service's own refusal when it gave one. */
export function uploadFailureText(error: unknown): string {
  return (error instanceof ApiError ? error.refusal : null) ?? UPLOAD_FAILED;
}
