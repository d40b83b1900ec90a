// The 30-day read: when an AI tool's source is turned on with its past agreed, its sessions of
// the last 30 days are saved, newest first, one at a time, through the same savers that save new
// sessions. How far it got is kept in the page storage, so a restart carries on where it
// stopped; it waits while the local reader cannot run, stops at the memory limit, and tells the
// person once when a sign-out cut it short.
import { z } from '../../api/shapes';
import { readStored, sayUnreadable } from '../../kit/storage';
import type { Native } from '../../bridge/native';
import { type Consent, settingsSources } from '../capture-sync';
import { Passes } from '../passes';
import { noReaderInstalled } from './client';
import type { ReadingService } from './service';

export const HISTORY_KEY = 'qv.desktop.history';
/** Without a local reader whole sessions go to the service: only this many in all. */
export const CLOUD_LIMIT = 20;
export const TRIES = 3;

export const ENDED_TITLE = 'Quillon stopped reading your past sessions';
export const ENDED_BODY =
  'It found you had been signed out, so it reads only from now on. What it read already is in To check.';
export const WAITING_REASON = 'Waiting for your coding assistant to be able to read.';

const Planned = z.object({ tool: z.string(), path: z.string(), modifiedMs: z.number() });
type Planned = z.infer<typeof Planned>;

const HistoryRecord = z.object({
  account: z.string(),
  from: z.record(z.string(), z.string()),
  planned: z.array(Planned).nullable().transform((planned) => planned ?? []),
  done: z.array(z.string()),
  gaveUp: z.array(z.string()).default([]),
  saved: z.number(),
  cloudSent: z.number().default(0),
  state: z.enum(['reading', 'waiting', 'finished', 'limit', 'ended']),
  reason: z.string().nullable(),
  told: z.boolean(),
});
export type HistoryRecord = z.infer<typeof HistoryRecord>;

type Store = Pick<Storage, 'getItem' | 'setItem'>;
type FileInfo = Awaited<ReturnType<Native['sessionFiles']>>[number];
type FileEvent = Parameters<Parameters<Native['onFileChanged']>[0]>[0];

export type ThirtyDayNative = Pick<Native, 'settingsGet' | 'notify'>;

/** What a saver's `capture` gives: nothing sent, held back, an unreadable transcript, or the
 * service's answer. */
export type CaptureResult = null | 'waiting' | 'unreadable' | { saved: number; toCheck: number; stopped?: string | null };

/** One AI tool as the 30-day read uses it: how its sessions are listed and recognised, the saver
 * that sends one, and the consent of its source. */
export interface ThirtyDayTool<N = ThirtyDayNative> {
  key: string;
  tool: {
    app: FileEvent['kind'];
    list: (native: N, since: number) => Promise<FileInfo[]>;
    owns: (event: FileEvent) => boolean;
  };
  capture: {
    capture: (path: string, endMs?: number) => Promise<CaptureResult>;
    waiting: () => { reason: string | null } | null;
  };
  consent: { gate: () => Promise<Consent> };
}

export type ThirtyDayProgress =
  | { state: 'reading'; done: number; total: number; saved: number }
  | { state: 'waiting'; reason: string; saved: number }
  | { state: 'limit'; saved: number; unread: number }
  | { state: 'ended'; saved: number }
  | { state: 'finished'; total: number; saved: number };

function freshRecord(account: string): HistoryRecord {
  return {
    account, from: {}, planned: [], done: [], gaveUp: [], saved: 0, cloudSent: 0, state: 'reading', reason: null, told: false,
  };
}

/** The stored record, or null when there is none or it cannot be understood (said once). */
export function readHistory(store: Pick<Storage, 'getItem'>): HistoryRecord | null {
  return readStored(HISTORY_KEY, HistoryRecord, null, store, sayUnreadable(
    'Quillon could not read where the 30-day read got to, and starts it again',
    'Quillon found a record of the 30-day read it does not understand, and starts it again',
  ));
}

/** The progress the set-up views show, or null without a readable record of this account. */
export function thirtyDayProgress(store: Pick<Storage, 'getItem'>, account: string): ThirtyDayProgress | null {
  const record = readHistory(store);
  if (record === null || record.account !== account) return null;
  const over = record.done.length + record.gaveUp.length;
  const total = record.planned.length;
  const { saved } = record;
  switch (record.state) {
    case 'reading':
      return { state: 'reading', done: over, total, saved };
    case 'waiting':
      return { state: 'waiting', reason: record.reason ?? WAITING_REASON, saved };
    case 'limit':
      return { state: 'limit', saved, unread: Math.max(0, total - over) };
    case 'ended':
      return { state: 'ended', saved };
    case 'finished':
      return { state: 'finished', total, saved };
  }
}

const newestFirst = (a: Planned, b: Planned) => b.modifiedMs - a.modifiedMs || a.path.localeCompare(b.path);

/** The gate gives an object only while the source may send now. */
const allowed = (consent: Consent): boolean => typeof consent === 'object';

export class ThirtyDayRead<N extends ThirtyDayNative = ThirtyDayNative> {
  private readonly passes = new Passes(
    () => this.pass(),
    (error: unknown) => console.error('The 30-day read stopped on an error; it carries on at the next start', error),
  );

  constructor(
    private readonly native: N,
    private readonly tools: readonly ThirtyDayTool<N>[],
    private readonly store: Store,
    private readonly reading: () => Promise<ReadingService | null | undefined> | ReadingService | null | undefined,
    private readonly account: () => string | null | undefined,
  ) {}

  private get stopped(): boolean {
    return this.passes.stopped;
  }

  /** Settles when the current pass ends. A call during a pass asks for one more pass after it,
   * however many calls come. */
  run(): Promise<void> {
    return this.passes.run();
  }

  /** A running pass ends at its next check; no further pass starts. */
  stop(): void {
    this.passes.stop();
  }

  save(record: HistoryRecord): void {
    this.store.setItem(HISTORY_KEY, JSON.stringify(record));
  }

  private async pass(): Promise<void> {
    const service = await this.reading();
    const account = this.account();
    if (this.stopped || !service || !account) return;
    const settings = await this.native.settingsGet();
    if (this.stopped) return;
    const sources = settingsSources(settings);
    const counting = this.tools.flatMap(({ key }) => {
      const source = Object.hasOwn(sources, key) ? sources[key] : undefined;
      return source && source.account === account ? [[key, source] as const] : [];
    });
    const starts = new Map(counting.flatMap(([key, source]) =>
      source.historyFrom !== null && source.state !== 'off' ? [[key, source.historyFrom] as const] : []));
    const stored = readHistory(this.store);
    const kept = stored && stored.account === account ? stored : null;

    if (starts.size === 0) {
      if (!counting.some(([, source]) => source.historyEnded !== null)) return;
      const record = kept ?? freshRecord(account);
      if (record.told) return;
      this.save({ ...record, state: 'ended', told: true });
      await this.native.notify(ENDED_TITLE, ENDED_BODY);
      return;
    }

    const old = kept ?? freshRecord(account);
    const changed = this.tools.map(({ key }) => key).filter((key) => starts.has(key) && starts.get(key) !== old.from[key]);
    const dropped = Object.keys(old.from).filter((key) => !starts.has(key));
    if (changed.length === 0 && (old.state === 'finished' || old.state === 'limit' || old.state === 'ended')) {
      if (dropped.length > 0) this.save({ ...old, from: Object.fromEntries(starts) });
      return;
    }

    const status = await service.status();
    if (this.stopped) return;
    const cloud = status.kind === 'none' && noReaderInstalled(status);
    if (status.kind === 'none' && !cloud) {
      this.save({ ...old, state: 'waiting', reason: status.reason });
      return;
    }

    const over = new Set([...old.done, ...old.gaveUp]);
    let planned = old.planned.filter((session) =>
      over.has(session.path) || (!changed.includes(session.tool) && !dropped.includes(session.tool)));
    const from = Object.fromEntries(Object.entries(old.from).filter(([key]) => starts.has(key) && !changed.includes(key)));
    if (changed.length > 0) {
      const found = await this.plan(starts, changed);
      if (this.stopped || found === null) return;
      const known = new Set(planned.map((session) => session.path));
      let added = found.sessions.filter((session) => !known.has(session.path));
      if (cloud) {
        const open = planned.filter((session) => !over.has(session.path)).length;
        added = added.slice(0, Math.max(0, CLOUD_LIMIT - old.cloudSent - open));
      }
      planned = [...planned, ...added];
      for (const key of found.tools) from[key] = starts.get(key)!;
    }
    planned.sort(newestFirst);

    const record: HistoryRecord = { ...old, from, planned, state: 'reading', reason: null };
    this.save(record);
    await this.work(record, cloud);
  }

  /** Saves the planned sessions in order, keeping the record up to date after each. */
  private async work(record: HistoryRecord, cloud: boolean): Promise<void> {
    const over = (path: string) => record.done.includes(path) || record.gaveUp.includes(path);
    for (const session of record.planned) {
      if (this.stopped) return;
      if (over(session.path)) continue;
      const entry = this.tools.find(({ key }) => key === session.tool);
      if (!entry) throw new Error(`The 30-day read planned a session of ${session.tool}, which is not running`);
      const consent = await entry.consent.gate();
      if (this.stopped || !allowed(consent)) return;
      if (cloud && record.cloudSent >= CLOUD_LIMIT) break;
      const result = await this.tryCapture(entry, session);
      if (result === 'gave up') {
        record.gaveUp.push(session.path);
        this.save(record);
        continue;
      }
      if (result === undefined || (this.stopped && (result === null || result === 'waiting'))) return;
      if (result === 'waiting') {
        this.save({ ...record, state: 'waiting', reason: entry.capture.waiting()?.reason ?? null });
        return;
      }
      if (result === null && !allowed(await entry.consent.gate())) return;
      if (result === 'unreadable') {
        console.error(`A past ${session.tool} session could not be read, so nothing was saved from it`, session.path);
        record.gaveUp.push(session.path);
        this.save(record);
        continue;
      }
      if (result !== null) {
        record.saved += result.saved + result.toCheck;
        if (cloud) record.cloudSent += 1;
        if (result.stopped === 'memory_limit') {
          this.save({ ...record, state: 'limit' });
          return;
        }
      }
      record.done.push(session.path);
      this.save(record);
    }
    if (record.gaveUp.length > 0) {
      console.error(`The 30-day read gave up on ${record.gaveUp.length} session(s) that could not be saved`);
    }
    this.save({ ...record, state: 'finished' });
  }

  /** The sessions of the changed tools since their starting points, newest first, and the tools
   * planned. A tool whose source gives no consent now is not planned, so it counts as changed
   * again at the next pass. Null when stopped meanwhile. */
  private async plan(
    starts: Map<string, string>,
    changed: readonly string[],
  ): Promise<{ sessions: Planned[]; tools: string[] } | null> {
    const sessions: Planned[] = [];
    const tools: string[] = [];
    for (const entry of this.tools) {
      const start = starts.get(entry.key);
      if (!changed.includes(entry.key) || start === undefined) continue;
      const since = Date.parse(start);
      if (Number.isNaN(since)) continue;
      const consent = await entry.consent.gate();
      if (this.stopped) return null;
      if (!allowed(consent)) continue;
      tools.push(entry.key);
      const files = await entry.tool.list(this.native, since);
      if (this.stopped) return null;
      for (const file of files) {
        if (file.modifiedMs < since) continue;
        if (!entry.tool.owns({ root: '', kind: entry.tool.app, path: file.path, gone: false, size: null })) continue;
        sessions.push({ tool: entry.key, path: file.path, modifiedMs: file.modifiedMs });
      }
    }
    return { sessions: sessions.sort(newestFirst), tools };
  }

  /** One session, tried up to three times in a row; "gave up" after the last, nothing when
   * stopped meanwhile. */
  private async tryCapture(entry: ThirtyDayTool<N>, session: Planned): Promise<CaptureResult | 'gave up' | undefined> {
    for (let attempt = 1; ; attempt += 1) {
      try {
        return await entry.capture.capture(session.path, session.modifiedMs);
      } catch (error) {
        console.error(`A past session could not be saved (try ${attempt} of ${TRIES})`, error);
        if (this.stopped) return undefined;
        if (attempt >= TRIES) return 'gave up';
      }
    }
  }
}
