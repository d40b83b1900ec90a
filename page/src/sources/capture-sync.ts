// The automatic-capture sync: keeps this computer's sources and pause in step with the service's
// list of capture sources and its pause, and is the consent gate every automatic upload asks
// first. It runs only while someone is signed in.
import { isToolKey, TOOL_NAMES } from '../api/ai-tools';
import { ApiError, type ApiClient, type Answered } from '../api/client';
import type { CaptureSource } from '../api/records';
import { sha256Of } from '../api/upload';
import type { Native } from '../bridge/native';

export type DesktopSettings = Awaited<ReturnType<Native['settingsGet']>>;
type SourceRecord = DesktopSettings['sources'][string];
type SourceState = SourceRecord['state'];
/** A pause or resume of everything, asked on this computer. */
export type PauseAsk = Parameters<Parameters<Native['onPauseAsk']>[0]>[0];
type CaptureState = Answered<'getCapture'>;
type RegisteredKind = Exclude<CaptureSource['kind'], 'connector'>;

export type SyncNative = Pick<Native, 'settingsGet' | 'statusGet' | 'sourceOf' | 'sourceSet' | 'pauseFromServer'>;

/** What an automatic upload may do now: not at all, later, or now through this client. */
export type Consent = 'drop' | 'hold' | { client: ApiClient };

export const IDS_KEY = 'qv.desktop.capture.ids';
export const TOLD_KEY = 'qv.desktop.capture.told';

export const SYNC_PERIOD_MS = 60_000;
export const PAUSE_TOLERANCE_MS = 5_000;

/** Tools whose capture is turned on only on this computer, never from the service. */
const ON_HERE_ONLY = ['claude_code', 'cursor'];

export const NOT_CONNECTED = 'This tool is not connected on this computer. Connect it again from Quillon.';

/** Thrown inside a pass once the sync is stopped; a stopped pass never writes anything. */
export class SyncStopped extends Error {
  override readonly name = 'SyncStopped';
  constructor() {
    super('The capture sync was stopped');
  }
}

/** The SHA-256 of the text's UTF-8 bytes, in lower-case hexadecimal. */
export async function sha256Hex(text: string): Promise<string> {
  const digest = await sha256Of(new Blob([text]));
  if (digest === undefined) throw new Error('This window cannot compute a SHA-256');
  return digest;
}

/** How a source is registered: a tool by its own key, a folder or vault by the hash of its path
 * and its last name only, so no path ever reaches the service. */
export async function captureRegistration(key: string): Promise<{ kind: RegisteredKind; key: string; label: string }> {
  if (isToolKey(key)) return { kind: key, key, label: TOOL_NAMES[key] };
  const colon = key.indexOf(':');
  const path = key.slice(colon + 1);
  return {
    kind: key.slice(0, colon) === 'vault' ? 'obsidian' : 'folder',
    key: await sha256Hex(path),
    label: lastName(path),
  };
}

/** The text after the last "/" or "\" of a path. */
export function lastName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

export function wantedState(record: SourceRecord): 'on' | 'off' {
  return record.state !== 'off' && !record.toReview ? 'on' : 'off';
}

export function pausedHere(settings: DesktopSettings, now: number): boolean {
  return settings.pausedOpen || (settings.pausedUntil !== null && Date.parse(settings.pausedUntil) > now);
}

export function settingsSources(settings: DesktopSettings): Record<string, SourceRecord> {
  if (!settings.sources) throw new Error('The desktop settings came without their sources');
  return settings.sources;
}

function refusal(error: unknown): { status: number; error: unknown; message: unknown } | null {
  if (!(error instanceof ApiError)) return null;
  const body = (typeof error.body === 'object' && error.body !== null ? error.body : {}) as Record<string, unknown>;
  return { status: error.status, error: body.error, message: body.message };
}

/** The sentence of a refusal because the tool is not connected on this computer, or null. */
export function connectionMissing(error: unknown): string | null {
  const read = refusal(error);
  if (read?.status !== 409 || read.error !== 'desktop_connection_missing') return null;
  return typeof read.message === 'string' ? read.message : NOT_CONNECTED;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** A map of texts, or nothing when the value is not one. */
function textMap(value: unknown): Record<string, string> | null {
  if (!isObject(value)) return null;
  return Object.values(value).every((item) => typeof item === 'string') ? (value as Record<string, string>) : null;
}

/** The maps kept under `key`, one per account; an account's map that is not one counts as empty. */
function storedAccounts(store: Pick<Storage, 'getItem'>, key: string): Record<string, Record<string, string>> {
  try {
    const value: unknown = JSON.parse(store.getItem(key) ?? '');
    if (!isObject(value)) return {};
    return Object.fromEntries(Object.entries(value).flatMap(([account, map]) => {
      const read = textMap(map);
      return read === null ? [] : [[account, read]];
    }));
  } catch {
    return {};
  }
}

export interface CaptureSyncOptions {
  native: SyncNative;
  client: ApiClient;
  store: Pick<Storage, 'getItem' | 'setItem'>;
  /** The account key of the person signed in, once the desktop program has it: the service's ids
   * are the person's own, so each account keeps its own. Nothing is synced before it is known. */
  account: () => string | null;
  /** The device id every registration carries. */
  deviceId: () => string;
  /** A client whose requests are marked as automatic capture of a source; the signed-in client
   * itself when there is none. */
  automatic?: (sourceId: string) => ApiClient;
  now?: () => number;
}

export class CaptureSync {
  private readonly native: SyncNative;
  private readonly client: ApiClient;
  private readonly store: Pick<Storage, 'getItem' | 'setItem'>;
  private readonly automatic: (sourceId: string) => ApiClient;
  private readonly now: () => number;
  private readonly account: () => string | null;
  readonly deviceId: () => string;
  /** The two maps of the account `loadedFor`. */
  private ids: Record<string, string> = {};
  private told: Record<string, string> = {};
  private loadedFor: string | null = null;
  status: CaptureState | null = null;
  private asked: PauseAsk | null = null;
  private running: Promise<void> | null = null;
  private again = false;
  private timer: ReturnType<typeof setInterval> | null = null;
  private stopped = false;
  onSynced: () => void = () => {};
  exclusive: <T>(step: () => Promise<T>) => Promise<T> = (step) => step();

  constructor(options: CaptureSyncOptions) {
    this.native = options.native;
    this.client = options.client;
    this.store = options.store;
    this.deviceId = options.deviceId;
    this.automatic = options.automatic ?? (() => options.client);
    this.now = options.now ?? Date.now;
    this.account = options.account;
  }

  /** Reads the maps of the account signed in when they are not the ones held; false while no
   * account is known. */
  private loadAccount(): boolean {
    const account = this.account();
    if (account === null) return false;
    if (account !== this.loadedFor) {
      this.ids = { ...storedAccounts(this.store, IDS_KEY)[account] };
      this.told = { ...storedAccounts(this.store, TOLD_KEY)[account] };
      this.loadedFor = account;
      this.status = null;
    }
    return true;
  }

  /** A first pass now, then one a minute; gives the function that stops. */
  start(): () => void {
    void this.sync();
    this.timer = setInterval(() => void this.sync(), SYNC_PERIOD_MS);
    return () => this.stop();
  }

  stop(): void {
    this.stopped = true;
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  /** One pass; asked during a pass, it runs once more after it, however often it was asked. */
  sync(): Promise<void> {
    if (this.stopped) return Promise.resolve();
    if (this.running) {
      this.again = true;
      return this.running;
    }
    this.running = this.pass()
      .catch((error: unknown) => {
        if (!(error instanceof SyncStopped)) {
          console.error('Could not read what is saved automatically; it is tried again in a minute.', error);
        }
      })
      .finally(() => {
        this.running = null;
        if (this.again) {
          this.again = false;
          void this.sync();
        }
      });
    return this.running;
  }

  /** Passes a pause or resume of everything to the service at the next pass, started now. */
  ask(ask: PauseAsk): void {
    if (this.stopped) return;
    this.asked = ask;
    void this.sync();
  }

  /** The consent gate of the source `key` whose local state is `state`. */
  async gate(key: string, state: SourceState): Promise<Consent> {
    if (this.stopped) return 'hold';
    if (state === 'off') return 'drop';
    if (state === 'paused') return 'hold';
    const current = () => this.loadedFor !== null && this.loadedFor === this.account();
    if (this.status === null || !current()) await this.sync();
    const id = this.ids[key];
    const status = this.status;
    if (this.stopped || status === null || !current() || id === undefined || status.state === 'paused') return 'hold';
    const source = status.sources.find((each) => each.id === id);
    if (source?.state !== 'on') return 'hold';
    return { client: this.automatic(id) };
  }

  /** The gate of whatever source covers a file; a file of no source is never sent. */
  async forPath(path: string): Promise<Consent> {
    const source = await this.native.sourceOf(path);
    return source === null ? 'drop' : this.gate(source.key, source.state);
  }

  /** The gate of a source by its key, with its state as the desktop status has it. */
  async forKey(key: string): Promise<Consent> {
    const status = await this.native.statusGet();
    return this.gate(key, status.sources[key] ?? 'off');
  }

  /** When the person agreed to the source, in ms, or null. */
  async agreedAt(key: string): Promise<number | null> {
    const agreed = (await this.native.settingsGet()).sources[key]?.agreedAt ?? null;
    return agreed === null ? null : Date.parse(agreed);
  }

  /** The service's id of a source for the account signed in; none while another account's ids
   * are the ones held. */
  sourceIdFor(key: string): string | null {
    if (this.loadedFor === null || this.loadedFor !== this.account()) return null;
    return this.ids[key] ?? null;
  }

  /** How an automatic upload's refusal is read: wait, drop, or an ordinary failure (null). */
  refused(error: unknown): 'hold' | 'drop' | null {
    const read = refusal(error);
    if (read === null) return null;
    if (read.status === 423 && read.error === 'capture_paused') {
      void this.sync();
      return 'hold';
    }
    if (connectionMissing(error) !== null) return 'hold';
    if (read.status === 409 && (read.error === 'capture_source_off' || read.error === 'session_capture_off')) {
      void this.sync();
      return 'drop';
    }
    return null;
  }

  private check(): void {
    if (this.stopped) throw new SyncStopped();
  }

  /** A service call, with the stop checked before and after it. */
  private async call<T>(request: (client: ApiClient) => Promise<T>): Promise<T> {
    this.check();
    const answer = await request(this.client);
    this.check();
    return answer;
  }

  /** Writes the account's two maps back beside the other accounts' maps. */
  private save(): void {
    const account = this.loadedFor;
    if (account === null) return;
    for (const [key, map] of [[IDS_KEY, this.ids], [TOLD_KEY, this.told]] as const) {
      this.store.setItem(key, JSON.stringify({ ...storedAccounts(this.store, key), [account]: map }));
    }
  }

  /** Turns a source on or off here, in the page's change queue; a failure waits for the next pass. */
  private async switchHere(key: string, on: boolean): Promise<void> {
    await this.exclusive(async () => {
      this.check();
      await this.native.sourceSet(key, on);
    }).catch(() => {});
  }

  private async pass(): Promise<void> {
    if (!this.loadAccount()) return;
    const settings = await this.native.settingsGet();
    this.check();
    const sources = settingsSources(settings);
    if (Object.keys(sources).length === 0 && Object.keys(this.ids).length === 0 && this.asked === null) return;
    let state = await this.call((c) => c.call('getCapture'));
    const asked = this.asked;
    if (asked !== null) {
      state = asked.kind === 'resume'
        ? await this.call((c) => c.call('resumeCapture'))
        : await this.call((c) =>
            c.call('pauseCapture', { body: asked.minutes === null ? { untilResumed: true } : { minutes: asked.minutes } }));
      if (this.asked === asked) this.asked = null;
    }
    const byId = new Map(state.sources.map((source) => [source.id, source]));
    for (const [key, record] of Object.entries(sources)) {
      const want = wantedState(record);
      const id = this.ids[key];
      let remote = id === undefined ? undefined : byId.get(id);
      if (id !== undefined && remote === undefined) {
        // The source was removed at the service (from another device, say): that removal stands,
        // so it is forgotten and turned off here rather than registered again and sent to anew.
        delete this.ids[key];
        delete this.told[key];
        if (want === 'on') await this.switchHere(key, false);
        continue;
      }
      if (remote === undefined) {
        if (want === 'off') continue;
        const registration = await captureRegistration(key);
        remote = (await this.call((c) =>
          c.call('registerCaptureSource', { body: { ...registration, deviceId: this.deviceId() } }))).source;
        this.ids[key] = remote.id;
      }
      const have = remote.state === 'off' ? 'off' : 'on';
      if (have !== want && this.told[key] === want && (have === 'off' || !ON_HERE_ONLY.includes(key))) {
        // Changed at the service since this computer last told it: follow it here.
        await this.switchHere(key, have === 'on');
      } else if (have !== want) {
        const remoteId = remote.id;
        remote = (await this.call((c) =>
          c.call('setCaptureSource', { params: { id: remoteId }, body: { state: want } }))).source;
      }
      this.told[key] = remote.state === 'off' ? 'off' : 'on';
      byId.set(remote.id, remote);
    }
    for (const [key, id] of Object.entries(this.ids)) {
      if (key in sources) continue;
      try {
        await this.call((c) => c.call('forgetCaptureSource', { params: { id } }));
      } catch (error) {
        if (!(error instanceof ApiError && error.status === 404)) throw error;
      }
      byId.delete(id);
      delete this.ids[key];
      delete this.told[key];
    }
    this.check();
    this.save();
    this.status = { ...state, sources: [...byId.values()] };
    await this.holdServerPause(settings, state);
    this.onSynced();
  }

  /** Mirrors the service's pause of everything into the desktop settings, by the time left on
   * the service's clock, so it ends at the same moment whatever the two clocks say. */
  private async holdServerPause(settings: DesktopSettings, state: CaptureState): Promise<void> {
    if (this.asked !== null) return;
    const now = this.now();
    if (state.state !== 'paused' && !state.pausedOpen && state.pausedUntil === null) return this.endPause(settings, now);
    let end: string | null = null;
    if (state.pausedUntil !== null) {
      const remaining = Date.parse(state.pausedUntil) - Date.parse(state.serverNow);
      if (remaining <= 0) return this.endPause(settings, now);
      end = new Date(now + remaining).toISOString();
    }
    const mirrored = settings.pausedOpen === state.pausedOpen &&
      (end === null
        ? settings.pausedUntil === null
        : settings.pausedUntil !== null && Math.abs(Date.parse(settings.pausedUntil) - Date.parse(end)) <= PAUSE_TOLERANCE_MS);
    if (mirrored) return;
    this.check();
    await this.native.pauseFromServer(end, state.pausedOpen);
  }

  private async endPause(settings: DesktopSettings, now: number): Promise<void> {
    if (!pausedHere(settings, now)) return;
    this.check();
    await this.native.pauseFromServer(null, false);
  }
}

/** The consent of one AI tool's source, as the session savers and the 30-day read ask it. */
export interface SourceConsent {
  gate: () => Promise<Consent>;
  agreedAt: () => Promise<number | null>;
  refused: (error: unknown) => 'hold' | 'drop' | null;
  sourceId: () => string | null;
}

export function consentFor(sync: CaptureSync, key: string): SourceConsent {
  return {
    gate: () => sync.forKey(key),
    agreedAt: () => sync.agreedAt(key),
    refused: (error) => sync.refused(error),
    sourceId: () => sync.sourceIdFor(key),
  };
}
