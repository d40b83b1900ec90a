// Resumable uploads against the loopback service and its storage origin, over real HTTP. The
// waits between tries are taken out (and recorded) so a minute of retries takes no time.
import { createHash } from 'node:crypto';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { MemoryStore } from '../../tests/unit/memory-store';
import { useLoopback } from '../../tests/unit/loopback';
import { ApiError, makeClient } from './client';
import { SESSION_KEY, desktopFetch } from './desktop';
import { pause } from './pause';
import type { PutBody } from './put';
import type { UploadState } from './records';
import { withRetries } from './retry';
import {
  UPLOAD_FAILED,
  carryOnRequest,
  listUnfinished,
  matchesUnfinished,
  uploadFailureText,
  uploadKey,
  uploadPercent,
} from './unfinished';
import { resumableUpload } from './upload';

vi.mock('./pause', () => ({ pause: vi.fn(async () => undefined) }));

const loopback = useLoopback();
const PART = 1024;

/** The storage PUT a browser would make, through Node's fetch (which reports no progress). */
const nodePut: PutBody = async (url, body, headers, onSent) => {
  const answer = await fetch(url, { method: 'PUT', headers, body });
  if (!answer.ok) throw new Error(`Storage answered ${answer.status}`);
  onSent(body.size);
  return answer.headers.get('etag');
};

/** A put that fails for the parts given, and works for the others. */
const failingFor =
  (parts: (n: number) => boolean): PutBody =>
  (url, ...rest) =>
    parts(Number(/\/(\d+)\?/.exec(url)?.[1])) ? Promise.reject(new Error('cut off')) : nodePut(url, ...rest);

function fileOf(bytes: number, name = 'plan.pdf'): File {
  const content = new Uint8Array(bytes).map((_, i) => (i * 7) % 251);
  return new File([content], name, { type: 'application/pdf', lastModified: 1_750_000_000_000 });
}

let store: MemoryStore;
let client: ReturnType<typeof makeClient>;

beforeEach(async () => {
  vi.mocked(pause).mockClear();
  await loopback.steer('settings', { partSize: PART }, 'PATCH');
  const session = new MemoryStore();
  session.setItem(SESSION_KEY, await loopback.tokenFor());
  client = makeClient({ baseUrl: loopback.apiUrl, fetch: desktopFetch(session) });
  store = new MemoryStore();
});

async function calls(route: string) {
  return (await loopback.requests()).filter((request) => request.route === route);
}

async function partsPut() {
  const puts = (await loopback.requests()).filter((request) => request.origin === 'storage');
  return puts.map((request) => Number(request.path.split('/').pop())).sort((a, b) => a - b);
}

function progressOf() {
  const seen: number[] = [];
  return { seen, onProgress: (loaded: number, total: number) => seen.push(Math.floor((loaded / total) * 100)) };
}

/** Makes the stored state look saved the given minutes ago. */
function age(minutes: number): void {
  for (const key of store.keys()) {
    const state = JSON.parse(store.getItem(key) as string) as UploadState;
    store.setItem(key, JSON.stringify({ ...state, savedAt: Date.now() - minutes * 60_000 }));
  }
}

describe('sending a file', () => {
  test('a file the service already has counts as sent at once, and nothing goes to storage', async () => {
    await loopback.steer('settings', { uploadMethod: 'known' }, 'PATCH');
    const { seen, onProgress } = progressOf();
    const job = await resumableUpload(client, { file: fileOf(5000), kind: 'file' }, { store, put: nodePut, onProgress });
    expect(job.status).toBe('queued');
    expect(seen).toEqual([100]);
    expect(await partsPut()).toEqual([]);
  });

  test('a small file goes in one body with the type the service asked for, and is never remembered', async () => {
    const seenStore = vi.spyOn(store, 'setItem');
    const job = await resumableUpload(client, { file: fileOf(700), kind: 'file', title: 'Plan' }, { store, put: nodePut });
    expect(job.label).toBe('plan.pdf');
    const [put] = (await loopback.requests()).filter((request) => request.origin === 'storage');
    expect(put?.headers['content-type']).toBe('application/pdf');
    expect((await calls('completeUpload'))[0]?.body).toEqual({});
    expect(seenStore).not.toHaveBeenCalled();
  });

  test('a file of up to 20 MiB carries its SHA-256; a larger one does not', async () => {
    await loopback.steer('settings', { uploadMethod: 'known' }, 'PATCH');
    const small = fileOf(3000);
    await resumableUpload(client, { file: small, kind: 'file' }, { store, put: nodePut });
    const large = new File([new Uint8Array(25 * 1024 * 1024)], 'video.mov');
    await resumableUpload(client, { file: large, kind: 'file' }, { store, put: nodePut });
    await resumableUpload(client, { file: small, kind: 'chat_export', provider: 'claude' }, { store, put: nodePut });
    const sent = (await calls('createUpload')).map((request) => (request.body as { sha256?: string }).sha256);
    const digest = createHash('sha256').update(new Uint8Array(await small.arrayBuffer())).digest('hex');
    expect(sent).toEqual([digest, undefined, undefined]);
    // Sending 25 MiB through the loopback service takes seconds on a busy machine.
  }, 60_000);

  test('a large file goes in parts, never more than three at once, each with its ETag at the end', async () => {
    // Storage holds bodies until three are there together (or the last ones are), then 40 ms more.
    await loopback.steer('settings', { storageGate: 3, storageDelayMs: 40 }, 'PATCH');
    const file = fileOf(10 * PART + 10);
    const { seen, onProgress } = progressOf();
    const job = await resumableUpload(client, { file, kind: 'file' }, { store, put: nodePut, onProgress });
    expect(job.status).toBe('queued');
    expect(await partsPut()).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]);
    const storage = (await loopback.steer('storage', undefined, 'GET')) as { maxInFlight: number };
    expect(storage.maxInFlight).toBe(3);
    // The first answer gives 8 addresses; the senders share one request for the rest.
    expect((await calls('uploadParts')).map((request) => request.body)).toEqual([{ parts: [9, 10, 11] }]);
    expect(seen[seen.length - 1]).toBe(100);
    expect(store.length).toBe(0);
  });
});

describe('carrying on', () => {
  /** Sends a 10-part file whose parts from 4 on cannot reach storage. */
  async function cutOffAfterThree(file: File) {
    const failure = await resumableUpload(client, { file, kind: 'file', projectId: crypto.randomUUID() }, {
      store,
      put: failingFor((n) => n >= 4),
    }).catch((error: unknown) => error);
    expect(failure).toMatchObject({ message: 'The upload failed twice', cause: { message: 'cut off' } });
    return listUnfinished(store);
  }

  test('an upload cut off after three of ten parts carries on from part 4 half an hour later', async () => {
    const file = fileOf(10 * PART);
    const [entry] = await cutOffAfterThree(file);
    expect(entry?.done.map((part) => part.n)).toEqual([1, 2, 3]);
    age(30);
    await loopback.steer('requests', undefined, 'DELETE');

    const [unfinished] = listUnfinished(store);
    expect(unfinished && uploadPercent(unfinished)).toBe(30);
    expect(unfinished && matchesUnfinished(unfinished, file)).toBe(true);
    const { seen, onProgress } = progressOf();
    const job = await resumableUpload(client, carryOnRequest(unfinished as UploadState, file), { store, put: nodePut, onProgress });

    expect(job.label).toBe('plan.pdf');
    expect(seen[0]).toBe(30);
    expect(await calls('createUpload')).toEqual([]);
    expect((await calls('uploadParts')).map((request) => request.body)).toEqual([{ parts: [4, 5, 6, 7, 8, 9, 10] }]);
    expect(await partsPut()).toEqual([4, 5, 6, 7, 8, 9, 10]);
    expect(listUnfinished(store)).toEqual([]);
  });

  test('an upload cut off more than an hour ago starts afresh, and its old entry goes', async () => {
    const file = fileOf(10 * PART);
    const [entry] = await cutOffAfterThree(file);
    age(61);
    const job = await resumableUpload(client, carryOnRequest(entry as UploadState, file), { store, put: nodePut });
    expect(job.status).toBe('queued');
    expect(await calls('createUpload')).toHaveLength(2);
    expect(listUnfinished(store)).toEqual([]);
  });

  test.each([
    ['no longer has the upload', async () => crypto.randomUUID()],
    ['has completed it already', async () => {
      await resumableUpload(client, { file: fileOf(PART, 'other.pdf'), kind: 'file' }, { store, put: nodePut });
      const [complete] = await calls('completeUpload');
      return complete?.path.split('/')[3] ?? '';
    }],
  ])('when the service %s, the upload starts afresh', async (_, uploadIdOf) => {
    const file = fileOf(4 * PART);
    const request = { file, kind: 'file' as const };
    const state: UploadState = {
      key: uploadKey(request), name: file.name, size: file.size, lastModified: file.lastModified, kind: 'file',
      uploadId: await uploadIdOf(), partSize: PART, partCount: 4, done: [{ n: 1, etag: '"x"' }], savedAt: Date.now(),
    };
    store.setItem(state.key, JSON.stringify(state));
    await loopback.steer('requests', undefined, 'DELETE');
    const job = await resumableUpload(client, request, { store, put: nodePut });
    expect(job.status).toBe('queued');
    expect(await calls('createUpload')).toHaveLength(1);
    expect(await partsPut()).toEqual([1, 2, 3, 4]);
    expect(listUnfinished(store)).toEqual([]);
  });
});

describe('a part that fails', () => {
  const fourParts = () => resumableUpload(client, { file: fileOf(4 * PART), kind: 'file' }, { store, put: nodePut });

  test('is sent once more, to a fresh address, and the upload goes on', async () => {
    await loopback.steer('storage/faults', { faults: [{ kind: 'drop', part: 2 }] });
    expect((await fourParts()).status).toBe('queued');
    expect((await calls('uploadParts')).map((request) => request.body)).toEqual([{ parts: [2] }]);
  });

  test.each([
    ['a status', { kind: 'status', status: 503 }, 'Storage answered 503'],
    ['a dropped connection', { kind: 'drop' }, 'fetch failed'],
  ])('twice (%s) fails the upload and keeps the parts that arrived', async (_, fault, cause) => {
    await loopback.steer('storage/faults', { faults: [{ ...fault, part: 4 }, { ...fault, part: 4 }] });
    await expect(fourParts()).rejects.toMatchObject({ message: 'The upload failed twice', cause: { message: cause } });
    const [entry] = listUnfinished(store);
    expect(entry?.done.map((part) => part.n)).toEqual([1, 2, 3]);
    expect(await calls('completeUpload')).toEqual([]);
  });

  test.each([
    ['storage gives no ETag', (async (...args) => (await nodePut(...args)) && null) as PutBody, null, 'The storage did not return an ETag'],
    ['the API gives no fresh address', failingFor((n) => n === 1), { parts: [] }, 'The API gave no fresh URL'],
  ])('fails the upload when %s', async (_, put, partsAnswer, message) => {
    if (partsAnswer) await loopback.steer('script', { route: 'uploadParts', body: partsAnswer });
    await expect(resumableUpload(client, { file: fileOf(4 * PART), kind: 'file' }, { store, put })).rejects.toThrow(message);
  });

  test('fails the upload when the API gives no address for a later part', async () => {
    await loopback.steer('script', { route: 'uploadParts', body: { parts: [] } });
    const upload = resumableUpload(client, { file: fileOf(9 * PART), kind: 'file' }, { store, put: nodePut });
    await expect(upload).rejects.toThrow('The API gave no URL for a part');
  });
});

describe('completing', () => {
  test.each([
    ['a refusal (422) forgets the upload', { status: 422, times: 1 }, 1, 0],
    ['a service that keeps failing (503) is asked eight times and the upload is kept', { status: 503, times: 8 }, 8, 1],
  ])('%s', async (_, script, tries, kept) => {
    await loopback.steer('script', { route: 'completeUpload', ...script });
    const failure = await resumableUpload(client, { file: fileOf(3 * PART), kind: 'file' }, { store, put: nodePut }).catch(
      (error: unknown) => error,
    );
    expect(failure).toMatchObject({ name: 'ApiError', status: script.status });
    expect(await calls('completeUpload')).toHaveLength(tries);
    expect(listUnfinished(store)).toHaveLength(kept);
  });
});

describe('trying a service call again', () => {
  const failing = (errors: unknown[]) => {
    const attempt = vi.fn(async () => {
      const error = errors.shift();
      if (error) throw error;
      return 'ok';
    });
    return attempt;
  };

  test('waits longer each time, about a minute in all, and gives up after eight tries', async () => {
    const attempt = failing(Array.from({ length: 8 }, () => new ApiError(503, 'uploadParts', null)));
    await expect(withRetries(attempt)).rejects.toMatchObject({ status: 503 });
    expect(attempt).toHaveBeenCalledTimes(8);
    expect(vi.mocked(pause).mock.calls.map(([ms]) => ms)).toEqual([1000, 2000, 4000, 8000, 15000, 15000, 15000]);
  });

  test.each([
    ['a refusal below 500 ends at once', [new ApiError(409, 'uploadParts', null)], 1, false],
    ['a lost connection is tried again', [new TypeError('fetch failed')], 2, true],
    ['a failing service is tried again', [new ApiError(502, 'uploadParts', null), new ApiError(500, 'uploadParts', null)], 3, true],
  ])('%s', async (_, errors, tries, succeeds) => {
    const attempt = failing([...errors]);
    const outcome = await withRetries(attempt).catch(() => 'failed');
    expect(outcome).toBe(succeeds ? 'ok' : 'failed');
    expect(attempt).toHaveBeenCalledTimes(tries);
  });
});

describe('the unfinished uploads kept in the page', () => {
  const state = (name: string, minutesAgo: number, extra: Partial<UploadState> = {}): UploadState => {
    const file = new File([new Uint8Array(2500)], name, { lastModified: 1 });
    return {
      key: uploadKey({ file, kind: 'file' }), name, size: 2500, lastModified: 1, kind: 'file', uploadId: crypto.randomUUID(),
      partSize: 1000, partCount: 3, done: [], savedAt: Date.now() - minutesAgo * 60_000, ...extra,
    };
  };
  const put = (value: UploadState | string, key = typeof value === 'string' ? 'qv.upload.x' : value.key) =>
    store.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));

  test('are listed newest first; unreadable, mismatched and expired entries are removed', () => {
    const older = state('older.pdf', 20);
    const newer = state('newer.pdf', 5);
    put(older);
    put(newer);
    put('{not json');
    put(state('moved.pdf', 1), 'qv.upload.["elsewhere"]');
    put({ ...state('bad.pdf', 1), partSize: 0 });
    put(state('old.pdf', 61));
    store.setItem('qv-theme', 'dark');
    expect(listUnfinished(store).map((entry) => entry.name)).toEqual(['newer.pdf', 'older.pdf']);
    expect(store.keys().sort()).toEqual([newer.key, older.key, 'qv-theme'].sort());
  });

  test.each([
    [[], 0],
    [[1], 40],
    [[3], 20],
    [[1, 2, 3], 100],
    [[2, 2], 40],
  ])('with parts %j of 1000, 1000 and 500 bytes done, %i percent is done', (done, percent) => {
    expect(uploadPercent(state('a.pdf', 0, { done: done.map((n) => ({ n, etag: 'e' })) }))).toBe(percent);
  });

  test('a file chosen again matches by name, size and time, for files only', () => {
    const entry = state('a.pdf', 0);
    expect(matchesUnfinished(entry, new File([new Uint8Array(2500)], 'a.pdf', { lastModified: 1 }))).toBe(true);
    expect(matchesUnfinished(entry, new File([new Uint8Array(2500)], 'a.pdf', { lastModified: 2 }))).toBe(false);
    expect(matchesUnfinished({ ...entry, kind: 'notes_zip' }, new File([new Uint8Array(2500)], 'a.pdf', { lastModified: 1 }))).toBe(false);
  });

  test('a failed upload says the service’s refusal, else its own sentence', () => {
    expect(uploadFailureText(new ApiError(413, 'createUpload', { error: 'too_large', message: 'That file is over 2 GB.' }))).toBe(
      'That file is over 2 GB.',
    );
    expect(uploadFailureText(new Error('The upload failed twice'))).toBe(UPLOAD_FAILED);
    expect(UPLOAD_FAILED).toBe('The file couldn’t be uploaded. Try again.');
  });
});
