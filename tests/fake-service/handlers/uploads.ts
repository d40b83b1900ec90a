// Uploads: the API hands out storage addresses (one body, or parts of a small size), the bytes go
// to the storage origin, and completing checks every part's ETag, the size and the checksum.
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import type { IncomingMessage, ServerResponse } from 'node:http';
import type * as r from '../../../page/src/api/records';
import { type Handlers, signedIn } from '../call';
import { recordingFromUpload } from './recordings';
import { type Wire, iso } from '../fixtures';
import { refuse, sendJson, sleep } from '../http';
import { type Upload, type World, now, personal } from '../world';

/** Addresses for at most this many parts are handed out at once. */
const PARTS_PER_ANSWER = 8;

function signature(upload: Upload, n: number): string {
  return createHash('sha256').update(`${upload.secret}/${upload.id}/${n}`).digest('hex').slice(0, 32);
}

function partUrl(world: World, upload: Upload, n: number): string {
  return `${world.storageUrl}/s/${upload.id}/${n}?sig=${signature(upload, n)}`;
}

function uploadOf(world: World, id: string): Upload {
  const upload = world.uploads.get(id);
  if (!upload) throw refuse(404, 'not_found', 'That upload isn’t here.');
  if (upload.completedJobId) throw refuse(409, 'completed', 'That upload is already complete.');
  return upload;
}

const SOURCE_KINDS = {
  file: 'file',
  recording: 'recording',
  chat_export: 'chat_export',
  bookmarks: 'import',
  notes_zip: 'import',
} as const;

function newJob(world: World, upload: Pick<Upload, 'kind' | 'fileName'>): Wire<typeof r.Job> {
  const kind = upload.kind as keyof typeof SOURCE_KINDS;
  const job: Wire<typeof r.Job> = {
    id: randomUUID(),
    status: 'queued',
    sourceKind: SOURCE_KINDS[kind] ?? 'file',
    app: kind === 'recording' ? 'rec' : kind === 'file' ? 'file' : 'import',
    label: upload.fileName,
    stage: null,
    progress: null,
    message: 'Waiting to be read.',
    attempt: 1,
    found: [],
    reviewGroupId: null,
    sourceId: null,
    recordingId: kind === 'recording' ? randomUUID() : null,
    createdAt: iso(now(world)),
    finishedAt: null,
  };
  if (kind === 'bookmarks') job.imported = bookmarksRead();
  world.jobs.set(job.id, { job });
  return job;
}

/** What a bookmarks file holds, folder by folder, none of its pages read yet. */
function bookmarksRead(): NonNullable<Wire<typeof r.Job>['imported']> {
  const folder = (name: string, items: number) => ({ name, items, reviewGroupId: randomUUID(), pagesRead: 0 });
  return { kind: 'bookmarks', folders: [folder('Reading list', 12), folder('Recipes', 5), folder('Work', 40)], pagesRead: 0, pagesMax: 50 };
}

/** A job moves one step each time it is read: queued, then processing, then done. */
function advance(world: World, job: Wire<typeof r.Job>): void {
  if (job.status === 'queued') {
    job.status = 'processing';
    job.message = 'Reading.';
  } else if (job.status === 'processing') {
    job.status = 'done';
    job.message = 'Read.';
    job.finishedAt = iso(now(world));
  }
}

function knownJob(world: World, sha256: string | undefined, bytes: number) {
  if (!sha256) return undefined;
  for (const upload of world.uploads.values()) {
    if (upload.sha256 === sha256 && upload.bytes === bytes && upload.completedJobId) {
      return world.jobs.get(upload.completedJobId)?.job;
    }
  }
  return undefined;
}

export const uploadHandlers: Handlers = {
  createUpload: (call) => {
    const { personId } = signedIn(call);
    const { world, body } = call;
    const { uploadMethod, partSize } = world.settings;
    const id = randomUUID();
    const files = personal(world, personId).captureFiles;
    const known = knownJob(world, body.sha256, body.bytes);
    if (uploadMethod === 'known' || (uploadMethod === 'auto' && known)) {
      if (body.captureFile !== undefined) files.set(body.captureFile, 'kept');
      return { uploadId: id, method: 'known', job: known ?? newJob(world, body) };
    }
    const multipart = uploadMethod === 'multipart' || (uploadMethod === 'auto' && body.bytes > partSize);
    const upload: Upload = {
      id,
      kind: body.kind,
      fileName: body.fileName,
      contentType: body.contentType,
      bytes: body.bytes,
      sha256: body.sha256,
      method: multipart ? 'multipart' : 'put',
      partSize: multipart ? partSize : Math.max(1, body.bytes),
      partCount: multipart ? Math.max(1, Math.ceil(body.bytes / partSize)) : 1,
      secret: randomBytes(16).toString('hex'),
      projectId: body.projectId,
      captureFile: body.captureFile === undefined ? undefined : { id: body.captureFile, ownerId: personId },
    };
    world.uploads.set(id, upload);
    if (body.captureFile !== undefined) files.set(body.captureFile, 'coming');
    if (!multipart) {
      const headers: Record<string, string> = body.contentType ? { 'content-type': body.contentType } : {};
      return { uploadId: id, method: 'put', url: partUrl(world, upload, 1), headers };
    }
    const first = Math.min(PARTS_PER_ANSWER, upload.partCount);
    return {
      uploadId: id,
      method: 'multipart',
      partSize: upload.partSize,
      partCount: upload.partCount,
      parts: Array.from({ length: first }, (_, i) => ({ n: i + 1, url: partUrl(world, upload, i + 1) })),
    };
  },

  uploadParts: ({ world, params, body }) => {
    const upload = uploadOf(world, params.id);
    const outside = body.parts.find((n) => n > upload.partCount);
    if (outside !== undefined) {
      throw refuse(400, 'bad_part', `This upload has no part ${outside}.`);
    }
    return { parts: body.parts.map((n) => ({ n, url: partUrl(world, upload, n) })) };
  },

  completeUpload: (call) => {
    const { world, params, body } = call;
    const owner = signedIn(call);
    const upload = uploadOf(world, params.id);
    const pieces: Buffer[] = [];
    for (let n = 1; n <= upload.partCount; n++) {
      const stored = world.objects.get(`${upload.id}/${n}`);
      if (!stored) throw refuse(409, 'missing_part', `Part ${n} never reached storage.`);
      if (upload.method === 'multipart') {
        const told = body.parts?.find((part) => part.n === n);
        if (told?.etag !== stored.etag) {
          throw refuse(400, 'etag_mismatch', `Part ${n}’s ETag doesn’t match what storage has.`);
        }
      }
      pieces.push(stored.bytes);
    }
    const whole = Buffer.concat(pieces);
    if (whole.length !== upload.bytes) {
      throw refuse(422, 'size_mismatch', `Storage has ${whole.length} bytes, not ${upload.bytes}.`);
    }
    if (upload.sha256 && createHash('sha256').update(whole).digest('hex') !== upload.sha256) {
      throw refuse(422, 'checksum_mismatch', 'The bytes in storage are not the file that was announced.');
    }
    const job = newJob(world, upload);
    upload.completedJobId = job.id;
    if (upload.captureFile) personal(world, upload.captureFile.ownerId).captureFiles.set(upload.captureFile.id, 'kept');
    if (job.recordingId) {
      const objectId = randomUUID();
      const contentType = upload.contentType || 'application/octet-stream';
      world.files.set(objectId, { bytes: whole, name: upload.fileName, contentType });
      recordingFromUpload(world, owner, job.recordingId, { objectId, name: upload.fileName, contentType, bytes: whole.length }, upload.projectId);
    }
    return job;
  },

  getJob: ({ world, params }) => {
    const state = world.jobs.get(params.id);
    if (!state) throw refuse(404, 'not_found', 'That job isn’t here.');
    advance(world, state.job);
    return state.job;
  },
};

/** Parses a storage address: the upload, the part and the signature. */
function storageTarget(world: World, address: URL) {
  const match = /^\/s\/([^/]+)\/(\d+)$/.exec(address.pathname);
  const upload = match?.[1] ? world.uploads.get(match[1]) : undefined;
  const n = Number(match?.[2]);
  if (!upload || !Number.isInteger(n) || n < 1 || n > upload.partCount) return null;
  if (address.searchParams.get('sig') !== signature(upload, n)) return null;
  return { upload, n };
}

/** Holds a PUT for `storageDelayMs`. With a gate, first until as many as it names are held
 * together, or every part of the upload not stored yet is; then those held go together after
 * `storageDelayMs`. A world kept before the gate was a setting has none. */
function hold(world: World, upload: Upload): Promise<void> {
  const { storageGate: gate, storageDelayMs: delay } = world.settings;
  if (!(gate > 1)) return sleep(delay);
  const stored = [...world.objects.keys()].filter((key) => key.startsWith(`${upload.id}/`)).length;
  return new Promise((go) => {
    world.storageHeld.push(go);
    if (world.storageHeld.length < Math.min(gate, upload.partCount - stored)) return;
    const together = world.storageHeld.splice(0);
    setTimeout(() => {
      for (const held of together) held();
    }, delay);
  });
}

/**
 * One PUT to the storage origin. Answers the ETag (quoted, as storage services do), or a
 * scripted fault: a status, or a connection dropped without an answer.
 */
export async function storePart(
  world: World,
  req: IncomingMessage,
  res: ServerResponse,
  address: URL,
  bytes: Buffer,
  headers: Record<string, string>,
): Promise<void> {
  if (req.method !== 'PUT') {
    sendJson(res, 405, { error: 'method', message: 'Storage takes PUT only.' }, headers);
    return;
  }
  const target = storageTarget(world, address);
  if (!target) {
    sendJson(res, 403, { error: 'signature', message: 'That storage address was not handed out.' }, headers);
    return;
  }
  await hold(world, target.upload);
  const met = world.storageFaults.findIndex((fault) => fault.part === undefined || fault.part === target.n);
  const fault = met < 0 ? undefined : world.storageFaults.splice(met, 1)[0];
  if (fault?.kind === 'drop') {
    req.socket.destroy();
    return;
  }
  if (fault) {
    sendJson(res, fault.status, { error: 'storage', message: 'Storage failed on purpose.' }, headers);
    return;
  }
  const etag = `"${createHash('md5').update(bytes).digest('hex')}"`;
  world.objects.set(`${target.upload.id}/${target.n}`, { bytes, etag });
  res.writeHead(200, { ...headers, etag, 'content-length': 0 });
  res.end();
}

/** Where storage serves a file: its object id, then its name. */
export const FILES_PATH = /^\/files\/([^/]+)\/[^/]+$/;

/**
 * One GET (or HEAD) of a stored file from a link `linkOriginal` handed out. Media players read
 * pieces of it, so a byte range is answered as asked.
 */
export function serveFile(world: World, req: IncomingMessage, res: ServerResponse, address: URL, headers: Record<string, string>): void {
  const file = world.files.get(FILES_PATH.exec(address.pathname)?.[1] ?? '');
  if (!file) {
    sendJson(res, 404, { error: 'not_found', message: 'No such file.' }, headers);
    return;
  }
  const whole = file.bytes.length;
  const disposition = address.searchParams.get('disposition') === 'attachment' ? 'attachment' : 'inline';
  const common = {
    ...headers,
    'content-type': file.contentType,
    'accept-ranges': 'bytes',
    'content-disposition': `${disposition}; filename*=UTF-8''${encodeURIComponent(file.name)}`,
  };
  const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range ?? '');
  let [from, to] = [0, whole - 1];
  if (range && (range[1] || range[2])) {
    // "bytes=-n" is the last n bytes.
    if (range[1] === '') [from, to] = [Math.max(0, whole - Number(range[2])), whole - 1];
    else [from, to] = [Number(range[1]), range[2] === '' ? whole - 1 : Math.min(Number(range[2]), whole - 1)];
    if (from > to || from >= whole) {
      res.writeHead(416, { ...common, 'content-range': `bytes */${whole}` });
      res.end();
      return;
    }
  }
  const partial = range !== null && (range[1] !== '' || range[2] !== '');
  res.writeHead(partial ? 206 : 200, {
    ...common,
    'content-length': to - from + 1,
    ...(partial ? { 'content-range': `bytes ${from}-${to}/${whole}` } : {}),
  });
  res.end(req.method === 'HEAD' ? undefined : file.bytes.subarray(from, to + 1));
}
