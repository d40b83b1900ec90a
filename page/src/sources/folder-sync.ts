// The folder and vault sync: sends the documents of watched folders and Obsidian vaults to the
// service once per content, with secrets taken out, and tells the service when such files are
// renamed or deleted. Everything it remembers lives in the page's storage under one prefix, kept
// apart per account (what one person's service has says nothing of another's), so a restart
// carries on where it stopped; sends and deletion checks go one at a time through one queue, and
// the consent gate is asked before a file is read and again just before it goes. Once stopped,
// or once another account is signed in, it writes nothing more.
import { ApiError, type ApiClient } from '../api/client';
import type { PutBody } from '../api/put';
import { z } from '../api/shapes';
import { listUnfinished, type UploadStore } from '../api/unfinished';
import { type HashFile, resumableUpload } from '../api/upload';
import { bytesOf } from '../kit/base64';
import { fnv1a } from '../kit/hash';
import { readStored } from '../kit/storage';
import { type Native, sourceKey } from '../bridge/native';
import { lastName } from './capture-sync';
import { withoutSecrets } from './file-text';
import { type FileInfo, type WatchKind, contentSum, fileKind, isInside, isWatchKind, listingStamp, sizeLimit, tooBig } from './folder-files';
import { type FolderConsent, FolderTells, Left, Tell, type TellsOwner } from './folder-tells';
import { KeptMap, storedMap } from './kept-map';

export type { FolderConsent } from './folder-tells';

export const FOLDERS_PREFIX = 'qv.desktop.folders.';
export const SENT_KEY = `${FOLDERS_PREFIX}sent`;
export const LISTED_KEY = `${FOLDERS_PREFIX}listed`;
export const PENDING_KEY = `${FOLDERS_PREFIX}pending`;
export const IDS_KEY = `${FOLDERS_PREFIX}ids`;
export const GONE_KEY = `${FOLDERS_PREFIX}gone`;
export const TELL_KEY = `${FOLDERS_PREFIX}tell`;

/** The native side never lists more files than this; a listing this long may be cut short. */
export const LISTING_CAP = 2000;
export const MAX_GONE = 2000;
const DEBOUNCE_MS = 2000;
/** Refusals that mean the version must not be offered again until it changes. */
const DEALT_WITH = new Set([400, 413, 422]);

const Gone = z.object({ file: z.string(), sum: z.string() });
type Gone = z.infer<typeof Gone>;

export type FileEvent = Parameters<Parameters<Native['onFileChanged']>[0]>[0];

export type FolderNative = Pick<Native, 'watchAdd' | 'watchList' | 'watchFiles' | 'filesGone' | 'readFile'>;

export interface FolderSyncOptions {
  /** The key of the account signed in, once the desktop program knows it. */
  account: () => string | null;
  /** Where direct uploads keep what they need to carry on; none keeps nothing. */
  uploads: UploadStore | null;
  onRedacted: (path: string, removed: number) => void;
  consent: FolderConsent;
  debounceMs?: number;
  put?: PutBody;
  hash?: HashFile;
}

export class FolderSync {
  /** The maps of the account `loadedFor`, read when an account is first known. */
  private sent = new KeptMap<string>();
  private listed = new KeptMap<string>();
  private pending = new KeptMap<WatchKind>();
  private ids = new KeptMap<string>();
  private goneIds = new KeptMap<Gone>();
  /** Per storage key, the other accounts' maps, written back unchanged beside this one's. */
  private others = new Map<string, Record<string, unknown>>();
  private loadedFor: string | null = null;
  private readonly tells: FolderTells;
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();
  private readonly rechecks = new Map<string, ReturnType<typeof setTimeout>>();
  private queue: Promise<void> = Promise.resolve();
  private direct: Promise<boolean> | null = null;
  private readonly debounceMs: number;
  private stopped = false;

  constructor(
    private readonly native: FolderNative,
    private readonly client: ApiClient,
    private readonly store: Pick<Storage, 'getItem' | 'setItem'>,
    private readonly options: FolderSyncOptions,
  ) {
    const owner: TellsOwner = {
      ready: () => this.ready(),
      account: () => this.loadedFor,
      after: (waited) => this.after(waited),
      save: () => this.save(),
      consent: options.consent,
    };
    this.tells = new FolderTells(readStored(TELL_KEY, z.array(Tell), [], store), owner);
    this.debounceMs = options.debounceMs ?? DEBOUNCE_MS;
  }

  /** Whether the sync may work and write: it is not stopped, and the account signed in is the
   * one whose maps it holds (read the first time an account is known; a sync lives for one
   * sign-in, so another account later means this one has nothing more to do). */
  private ready(): boolean {
    const account = this.options.account();
    if (this.stopped || account === null) return false;
    if (this.loadedFor === null) this.load(account);
    return this.loadedFor === account;
  }

  private load(account: string): void {
    const read = <T>(key: string, value: z.ZodType<T>) => {
      const { map, others } = storedMap(this.store, key, account, value);
      this.others.set(key, others);
      return map;
    };
    this.sent = read(SENT_KEY, z.string());
    this.listed = read(LISTED_KEY, z.string());
    this.pending = read(PENDING_KEY, z.enum(['folder', 'obsidian']));
    this.ids = read(IDS_KEY, z.string());
    this.goneIds = read(GONE_KEY, Gone);
    this.loadedFor = account;
  }

  private check(): void {
    if (!this.ready()) throw new Left();
  }

  /** What was waited for (or its failure), unless the sync may no longer write meanwhile. */
  private async after<T>(waited: Promise<T>): Promise<T> {
    let value: T;
    try {
      value = await waited;
    } catch (error) {
      this.check();
      throw error;
    }
    this.check();
    return value;
  }

  /** Starts watching a place and queues its files; gives how many were queued. */
  async add(path: string, kind: WatchKind): Promise<number> {
    const limit = await this.limit();
    await this.native.watchAdd(path, kind);
    const files = (await this.native.watchFiles(path)) ?? [];
    const wanted = files.filter((info) => this.wanted(info, kind, limit));
    for (const info of wanted) this.enqueue(info.path, kind, info);
    return wanted.length;
  }

  /** Lists and reconciles once every watched place whose source was just turned on. */
  async catchUp(keys: Set<string>): Promise<void> {
    if (keys.size === 0) return;
    const limit = await this.limit();
    let rows: Awaited<ReturnType<FolderNative['watchList']>>;
    try {
      rows = await this.native.watchList();
    } catch (error) {
      console.error('Could not list the watched folders', error);
      return;
    }
    for (const row of rows) {
      const kind = row.kind;
      if (!isWatchKind(kind) || !row.found || !keys.has(sourceKey(row.path, kind))) continue;
      try {
        const files = await this.native.watchFiles(row.path);
        if (files) this.reconcile(row.path, kind, files, limit);
      } catch (error) {
        console.error(`Could not list ${row.path}`, error);
      }
    }
  }

  onEvent(event: FileEvent): void {
    const kind = event.kind;
    if (this.stopped || !isWatchKind(kind)) return;
    if (event.gone) {
      // Renames and deletions come in floods; one relisting after the last of them settles all.
      const place = event.root;
      clearTimeout(this.rechecks.get(place));
      this.rechecks.set(place, setTimeout(() => {
        this.rechecks.delete(place);
        void this.relist(place, kind);
      }, this.debounceMs + 1000));
    }
    if (fileKind(event.path, kind) === null) return;
    const path = event.path;
    clearTimeout(this.timers.get(path));
    this.timers.set(path, setTimeout(() => {
      this.timers.delete(path);
      this.enqueue(path, kind, undefined, event.gone, event.size);
    }, this.debounceMs));
  }

  /** Sends what waited and tells what is still untold. */
  resume(): void {
    if (!this.ready()) return;
    listUnfinished(this.options.uploads);
    for (const [path, kind] of this.pending) this.enqueue(path, kind);
    this.tells.start();
  }

  /** Nothing more starts; what is pending stays for the next sign-in. */
  stop(): void {
    this.stopped = true;
    for (const timer of [...this.timers.values(), ...this.rechecks.values()]) clearTimeout(timer);
    this.timers.clear();
    this.rechecks.clear();
  }

  /** Resolves once every send and check queued so far is done (for tests and benchmarks). */
  settled(): Promise<void> {
    return this.queue.then(() => this.tells.settled());
  }

  private async relist(place: string, kind: WatchKind): Promise<void> {
    try {
      const limit = await this.limit();
      const files = await this.native.watchFiles(place);
      if (files) this.reconcile(place, kind, files, limit);
    } catch (error) {
      console.error(`Could not list ${place} again`, error);
    }
  }

  private wanted(info: FileInfo, kind: WatchKind, limit: number): boolean {
    return info.size <= limit && fileKind(info.path, kind) !== null;
  }

  private reconcile(place: string, kind: WatchKind, files: FileInfo[], limit: number): void {
    if (!this.ready()) return;
    for (const info of files) {
      if (this.wanted(info, kind, limit)) this.enqueue(info.path, kind, info);
    }
    // A drive or share that is not mounted is told apart by the native side, which lists no
    // place off the file system it was seen on: an empty listing is a place emptied.
    if (files.length >= LISTING_CAP) return;
    const listed = new Set(files.map((info) => info.path));
    this.queue = this.queue.then(() => this.settleGone(place, listed)).catch((error: unknown) => {
      if (!(error instanceof Left)) console.error(`Could not look for files deleted from ${place}`, error);
    });
  }

  private async settleGone(place: string, listedNow: Set<string>): Promise<void> {
    if (!this.ready()) return;
    for (const path of this.pending.keys()) {
      // First sends of this place still wait: what they become is not known yet.
      if (isInside(path, place) && !this.sent.has(path)) return;
    }
    const candidates = [...new Set([...this.sent.keys(), ...this.listed.keys()])]
      .filter((path) => isInside(path, place) && !listedNow.has(path));
    if (candidates.length === 0) return;
    const asked = new Set(candidates);
    const gone = (await this.after(this.native.filesGone(candidates))).filter((path) => asked.has(path));
    if (gone.length === 0) return;
    const sumsNow = new Set<string>();
    for (const path of listedNow) {
      const sum = this.sent.get(path);
      if (sum !== undefined) sumsNow.add(sum);
    }
    const removed: string[] = [];
    for (const path of gone) {
      const file = this.ids.get(path);
      const sum = this.sent.get(path);
      this.forget(path);
      if (file === undefined || sum === undefined) continue;
      this.rememberGone(path, { file, sum });
      // The same content still lies in the place under another name: nothing was lost.
      if (!sumsNow.has(sum)) removed.push(file);
    }
    this.save();
    if (removed.length > 0) this.tells.add({ kind: 'removed', account: this.loadedFor, path: place, files: removed });
  }

  /** `size` is what a change event said of the file, when it said. */
  private enqueue(path: string, kind: WatchKind, info?: FileInfo, gone = false, size: number | null = null): void {
    if (this.stopped) return;
    this.queue = this.queue.then(async () => {
      try {
        await this.send(path, kind, info, size);
      } catch (error) {
        if (error instanceof Left) return;
        if (gone) {
          const left = await this.native.filesGone([path]).catch((): string[] => []);
          if (left.includes(path)) return;
        }
        console.error(`Could not send ${path}`, error);
      }
    });
  }

  /** Asked once: whether this person's files may go straight to storage (a failure says no). */
  private isDirect(): Promise<boolean> {
    this.direct ??= this.client.call('getSession').then((session) => session.flags.folder_direct_uploads, () => false);
    return this.direct;
  }

  private async limit(): Promise<number> {
    return sizeLimit(await this.isDirect());
  }

  /** The gate's answer for a file, kept in `pending`: dropped, held, or (when `leaves`) let go. */
  private async allowed(path: string, kind: WatchKind, leaves = false): Promise<ApiClient | null> {
    const consent = await this.after(this.options.consent.gate(path));
    if (consent === 'drop') {
      if (this.pending.delete(path)) this.save();
      return null;
    }
    if (consent === 'hold') {
      this.pending.set(path, kind);
      this.save();
      return null;
    }
    if (leaves && this.pending.delete(path)) this.save();
    return consent.client;
  }

  private async send(path: string, kind: WatchKind, info?: FileInfo, size: number | null = null): Promise<void> {
    if (!this.ready()) return;
    const type = fileKind(path, kind);
    if (type === null) return;
    if (info !== undefined && this.listed.get(path) === listingStamp(info)) {
      if (this.pending.delete(path)) this.save();
      return;
    }
    if ((await this.allowed(path, kind)) === null) return;
    const limit = await this.after(this.limit());
    if ((info?.size ?? size ?? 0) > limit) {
      // Known too big before it is read: a large file is neither carried over nor decoded.
      this.dealtWith(path, info);
      this.pending.delete(path);
      this.save();
      return;
    }
    let base64: string;
    try {
      base64 = await this.after(this.native.readFile(path));
    } catch (error) {
      if (error instanceof Left) throw error;
      await this.allowed(path, kind, true);
      throw error;
    }
    let removed = 0;
    if (type.startsWith('text/')) ({ base64, removed } = withoutSecrets(base64));
    const sum = contentSum(base64);
    if (!this.sent.has(path) && (await this.renamed(path, sum, info))) return;
    const same = this.sent.get(path) === sum;
    if (same || tooBig(base64, limit)) {
      if (same) this.remember(path, sum, info);
      else this.dealtWith(path, info);
      this.pending.delete(path);
      this.save();
      return;
    }
    this.pending.set(path, kind);
    this.save();
    const client = await this.allowed(path, kind);
    if (client === null) return;
    const file = this.idOf(path, sum);
    try {
      await this.after(this.upload(client, path, type, base64, file));
    } catch (error) {
      if (error instanceof Left) throw error;
      const refused = this.options.consent.refused(error);
      if (refused === 'hold') return;
      if (error instanceof ApiError && error.status < 500) {
        if (DEALT_WITH.has(error.status)) this.dealtWith(path, info);
        this.pending.delete(path);
        this.save();
      }
      if (refused === 'drop') return;
      throw error;
    }
    this.remember(path, sum, info);
    this.pending.delete(path);
    this.save();
    if (removed > 0) this.options.onRedacted(path, removed);
  }

  private async upload(client: ApiClient, path: string, type: string, base64: string, captureFile: string): Promise<void> {
    const fileName = lastName(path);
    if (await this.isDirect()) {
      // The hash of the content stands in for the file's time, so a stored upload is carried on
      // only for the same content.
      const file = new File([bytesOf(base64) as BlobPart], fileName, { type, lastModified: fnv1a(base64) });
      const { uploads, put, hash } = this.options;
      await resumableUpload(client, { file, kind: 'file', captureFile }, { store: uploads, put, hash });
      return;
    }
    await client.call('uploadSource', { body: { fileName, mimeType: type, contentBase64: base64, captureFile } });
  }

  /** Whether the content was sent before under a path now gone: then it was renamed. */
  private async renamed(path: string, sum: string, info?: FileInfo): Promise<boolean> {
    const candidates = [...this.sent].filter(([other, otherSum]) => otherSum === sum && other !== path).map(([other]) => other);
    if (candidates.length === 0) return false;
    const gone = new Set(await this.after(this.native.filesGone(candidates)));
    const old = candidates.find((candidate) => gone.has(candidate));
    if (old === undefined) return false;
    const file = this.ids.get(old);
    this.forget(old);
    this.remember(path, sum, info);
    this.pending.delete(path);
    if (file !== undefined) {
      this.ids.set(path, file);
      const name = lastName(path);
      if (name !== lastName(old)) {
        this.tells.add({ kind: 'rename', account: this.loadedFor, path, file, name });
        return true;
      }
    }
    this.save();
    return true;
  }

  /** The capture-file id of a path: its own, the one it had before it was deleted with the same
   * content (then its removal is no longer told), or a new one. */
  private idOf(path: string, sum: string): string {
    let file = this.ids.get(path);
    if (file === undefined) {
      const gone = this.goneIds.get(path);
      if (gone?.sum === sum) {
        file = gone.file;
        this.goneIds.delete(path);
        this.tells.untell(gone.file);
      } else {
        file = crypto.randomUUID();
      }
      this.ids.set(path, file);
      this.save();
    }
    return file;
  }

  private remember(path: string, sum: string, info?: FileInfo): void {
    this.sent.set(path, sum);
    this.dealtWith(path, info);
  }

  private dealtWith(path: string, info?: FileInfo): void {
    if (info === undefined) this.listed.delete(path);
    else this.listed.set(path, listingStamp(info));
  }

  private forget(path: string): void {
    this.sent.delete(path);
    this.listed.delete(path);
    this.pending.delete(path);
    this.ids.delete(path);
  }

  private rememberGone(path: string, gone: Gone): void {
    this.goneIds.delete(path);
    this.goneIds.set(path, gone);
    for (const oldest of this.goneIds.keys()) {
      if (this.goneIds.size <= MAX_GONE) break;
      this.goneIds.delete(oldest);
    }
  }

  private save(): void {
    const account = this.loadedFor;
    if (!this.ready() || account === null) return;
    const maps: [string, KeptMap<unknown>][] = [
      [SENT_KEY, this.sent], [LISTED_KEY, this.listed], [PENDING_KEY, this.pending], [IDS_KEY, this.ids], [GONE_KEY, this.goneIds],
    ];
    try {
      for (const [key, map] of maps) {
        if (!map.changed) continue;
        this.store.setItem(key, JSON.stringify({ ...this.others.get(key), [account]: Object.fromEntries(map) }));
        map.changed = false;
      }
      this.store.setItem(TELL_KEY, JSON.stringify(this.tells.list));
    } catch (error) {
      console.error('Could not save what the folder sync did; it is saved again at its next step.', error);
    }
  }
}
