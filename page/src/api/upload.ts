// Sending a file to the service: the API says where the bytes go, they go straight to storage
// (a large file in parts, three at a time), and the API is told when they are there. The parts
// that arrived are remembered, so an upload that was cut off carries on where it stopped.
import { ApiError, type ApiClient } from './client';
import type { DonePart, Job, UploadState } from './records';
import { type PutBody, putBody } from './put';
import { withRetries } from './retry';
import {
  type UploadRequest,
  type UploadStore,
  forgetUpload,
  partBytes,
  saveUpload,
  storedUpload,
  uploadKey,
} from './unfinished';
import { pageStorage } from '../kit/storage';

export type HashFile = (file: Blob) => Promise<string | undefined>;

export interface UploadOptions {
  /** Told the bytes that reached storage so far, of the file's size. */
  onProgress?: (loaded: number, total: number) => void;
  put?: PutBody;
  /** Where the parts are remembered; null remembers nothing. The page's storage by default. */
  store?: UploadStore | null;
  hash?: HashFile;
}

/** Only files up to this size are read whole to be hashed; the service skips what it has. */
const HASH_LIMIT = 20 * 1024 * 1024;
/** Part bodies in flight at once for one upload. */
const SENDERS = 3;
/** Addresses asked for at once (the service gives up to 64). */
const ADDRESSES_AT_ONCE = 8;
/** Refusals of carrying on that mean the service no longer has the upload. */
const GONE = new Set([404, 409]);

export const NO_FRESH_URL = 'The API gave no fresh URL';
export const FAILED_TWICE = 'The upload failed twice';
export const NO_ETAG = 'The storage did not return an ETag';
export const NO_PART_URL = 'The API gave no URL for a part';

/** The lower-case hexadecimal SHA-256 of a file, or none where the platform cannot give it. */
export async function sha256Of(file: Blob): Promise<string | undefined> {
  try {
    const subtle = globalThis.crypto?.subtle;
    if (!subtle) return undefined;
    const digest = new Uint8Array(await subtle.digest('SHA-256', await file.arrayBuffer()));
    return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
  } catch {
    return undefined;
  }
}

/** One multipart upload under way: where its parts go and which ones storage has. */
interface Multipart {
  uploadId: string;
  partSize: number;
  partCount: number;
  urls: Map<number, string>;
  /** Entity tags of the parts that reached storage, by part number. */
  done: Map<number, string>;
}

/** What every step of one upload shares. */
interface Run {
  client: ApiClient;
  request: UploadRequest;
  key: string;
  store: UploadStore | null;
  put: PutBody;
  /** Bytes sent so far, by part number. */
  progress: Map<number, number>;
  /** Tells the caller the bytes sent of the whole file. */
  report(): void;
}

function sent(run: Run, n: number, bytes: number): void {
  run.progress.set(n, bytes);
  run.report();
}

function missingParts(upload: Multipart): number[] {
  return Array.from({ length: upload.partCount }, (_, i) => i + 1).filter((n) => !upload.done.has(n));
}

function remember(run: Run, upload: Multipart): void {
  if (!run.store) return;
  const { file, kind, areaId, projectId, title, provider } = run.request;
  const state: UploadState = {
    key: run.key,
    name: file.name,
    size: file.size,
    lastModified: file.lastModified,
    kind,
    areaId,
    projectId,
    title,
    provider,
    uploadId: upload.uploadId,
    partSize: upload.partSize,
    partCount: upload.partCount,
    done: [...upload.done].sort(([a], [b]) => a - b).map(([n, etag]) => ({ n, etag })),
    savedAt: Date.now(),
  };
  saveUpload(run.store, state);
}

async function askAddresses(run: Run, uploadId: string, parts: number[]) {
  const answer = await withRetries(() =>
    run.client.call('uploadParts', { params: { id: uploadId }, body: { parts } }),
  );
  return answer.parts;
}

/** Sends one body; a failed send is tried once more at a fresh address. Gives the entity tag. */
async function sendBody(run: Run, uploadId: string, n: number, url: string, body: Blob, headers: Record<string, string>) {
  const progress = (bytes: number) => sent(run, n, bytes);
  let etag: string | null;
  try {
    etag = await run.put(url, body, headers, progress);
  } catch {
    sent(run, n, 0);
    const fresh = (await askAddresses(run, uploadId, [n])).find((part) => part.n === n);
    if (!fresh) throw new Error(NO_FRESH_URL);
    try {
      etag = await run.put(fresh.url, body, headers, progress);
    } catch (cause) {
      throw new Error(FAILED_TWICE, { cause });
    }
  }
  sent(run, n, body.size);
  return etag;
}

/** Sends the parts storage does not have yet, three at a time, in order. */
async function sendParts(run: Run, upload: Multipart): Promise<void> {
  const queue = missingParts(upload);
  const { file } = run.request;
  let next = 0;
  const stop: { error?: unknown; failed: boolean } = { failed: false };
  // One request for addresses at a time, shared by every sender that waits for it.
  let asking: { parts: number[]; answer: Promise<void> } | null = null;

  async function addressOf(index: number): Promise<string> {
    const n = queue[index] as number;
    for (;;) {
      const known = upload.urls.get(n);
      if (known !== undefined) return known;
      if (asking === null) {
        const parts = queue.slice(index, index + ADDRESSES_AT_ONCE);
        const answer = askAddresses(run, upload.uploadId, parts)
          .then((found) => {
            for (const part of found) upload.urls.set(part.n, part.url);
          })
          .finally(() => {
            asking = null;
          });
        asking = { parts, answer };
      }
      const { parts, answer }: { parts: number[]; answer: Promise<void> } = asking;
      await answer;
      if (parts.includes(n) && !upload.urls.has(n)) throw new Error(NO_PART_URL);
    }
  }

  async function sender(): Promise<void> {
    while (!stop.failed && next < queue.length) {
      const index = next++;
      const n = queue[index] as number;
      try {
        const url = await addressOf(index);
        const start = (n - 1) * upload.partSize;
        const etag = await sendBody(run, upload.uploadId, n, url, file.slice(start, start + upload.partSize), {});
        if (!etag) throw new Error(NO_ETAG);
        upload.done.set(n, etag);
        remember(run, upload);
      } catch (error) {
        if (!stop.failed) Object.assign(stop, { failed: true, error });
        return;
      }
    }
  }

  await Promise.all(Array.from({ length: Math.min(SENDERS, queue.length) }, sender));
  if (stop.failed) throw stop.error;
}

/** Carries on from a stored state; null when the service no longer has that upload. */
async function carryOn(run: Run, state: UploadState): Promise<Multipart | null> {
  const upload: Multipart = {
    uploadId: state.uploadId,
    partSize: state.partSize,
    partCount: state.partCount,
    urls: new Map(),
    done: new Map(state.done.map((part) => [part.n, part.etag])),
  };
  const missing = missingParts(upload);
  if (missing.length > 0) {
    try {
      const found = await askAddresses(run, upload.uploadId, missing.slice(0, ADDRESSES_AT_ONCE));
      for (const part of found) upload.urls.set(part.n, part.url);
    } catch (error) {
      if (error instanceof ApiError && GONE.has(error.status)) {
        forgetUpload(run.key, run.store);
        return null;
      }
      throw error;
    }
  }
  const { size } = run.request.file;
  for (const n of upload.done.keys()) run.progress.set(n, partBytes(size, upload.partSize, n));
  run.report();
  return upload;
}

/** Tells the service the bytes are there; a refused upload is not offered for carrying on. */
async function complete(run: Run, uploadId: string, parts?: DonePart[]): Promise<Job> {
  try {
    const job = await withRetries(() =>
      run.client.call('completeUpload', { params: { id: uploadId }, body: parts ? { parts } : {} }),
    );
    forgetUpload(run.key, run.store);
    return job;
  } catch (error) {
    if (error instanceof ApiError && error.status < 500) forgetUpload(run.key, run.store);
    throw error;
  }
}

async function sendMultipart(run: Run, upload: Multipart): Promise<Job> {
  await sendParts(run, upload);
  const parts = Array.from({ length: upload.partCount }, (_, i) => ({
    n: i + 1,
    etag: upload.done.get(i + 1) ?? '',
  }));
  return complete(run, upload.uploadId, parts);
}

/**
 * Sends a file and gives the job that reads it: the answer of completing the upload, or the job
 * the service already had for the same bytes.
 */
export async function resumableUpload(client: ApiClient, request: UploadRequest, options: UploadOptions = {}): Promise<Job> {
  const { file, ...fields } = request;
  const run: Run = {
    client,
    request,
    key: uploadKey(request),
    store: options.store === undefined ? pageStorage() : options.store,
    put: options.put ?? putBody,
    progress: new Map(),
    report() {
      let loaded = 0;
      for (const bytes of run.progress.values()) loaded += bytes;
      options.onProgress?.(loaded, file.size);
    },
  };

  const stored = run.store ? storedUpload(run.store, run.key, file.size) : null;
  const carried = stored ? await carryOn(run, stored) : null;
  if (carried) return sendMultipart(run, carried);

  const hash = fields.kind === 'file' && file.size <= HASH_LIMIT ? await (options.hash ?? sha256Of)(file) : undefined;
  const plan = await client.call('createUpload', {
    body: {
      ...fields,
      fileName: file.name,
      contentType: file.type,
      bytes: file.size,
      ...(hash === undefined ? {} : { sha256: hash }),
    },
  });
  switch (plan.method) {
    case 'known':
      sent(run, 1, file.size);
      return plan.job;
    case 'put':
      await sendBody(run, plan.uploadId, 1, plan.url, file, plan.headers);
      return complete(run, plan.uploadId);
    case 'multipart': {
      const upload: Multipart = {
        uploadId: plan.uploadId,
        partSize: plan.partSize,
        partCount: plan.partCount,
        urls: new Map(plan.parts.map((part) => [part.n, part.url])),
        done: new Map(),
      };
      remember(run, upload);
      return sendMultipart(run, upload);
    }
  }
}
