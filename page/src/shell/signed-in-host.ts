// The signed-in host of the main window: for as long as the signed-in window is shown, it runs
// the page's automatic capture for the person. The sign-in notice tells the desktop program who
// is signed in; only once it has is anything read, synced or sent. Adding a watched place from
// the tray or the settings waits for the same moment. When the window goes away, everything
// stops, and the program hears that nobody is signed in.
import { TOOL_ORDER, type ToolKey } from '../api/ai-tools';
import type { ApiClient } from '../api/client';
import { prefixedStore } from '../api/unfinished';
import { countPhrase } from '../kit/format';
import { pageStorage } from '../kit/storage';
import { toast } from '../kit/toast';
import { CaptureSync, type SourceConsent, consentFor, lastName } from '../sources/capture-sync';
import { FOLDERS_PREFIX, type FolderNative, FolderSync } from '../sources/folder-sync';
import { lazyReadingService, type ReadingService } from '../sources/reader/service';
import { type ThirtyDayNative, ThirtyDayRead } from '../sources/reader/thirty-days';
import { type MarkNative, type MarkTool, SessionMarkRunner } from '../sources/sessions/mark-runner';
import { sessionReaders } from '../sources/sessions/readers';
import { CodexSessionSaver, type SaverNative, SessionSaver } from '../sources/sessions/saver';
import { addRemovedSecrets } from '../sources/removed-secrets';
import { watchToolSaves } from '../sources/tool-saves';
import { accountKey, captureDeviceId } from '../bridge/account-key';
import { subscription, watchRequests, type Unsubscribe } from '../bridge/host';
import { serialQueue } from '../bridge/serial-queue';
import { type Native, sourceKey } from '../bridge/native';
import type { FileEvent, Status, WatchKind } from '../bridge/records';
import { SignInNotice } from '../bridge/sign-in-notice';
import type { Marks } from '../bridge/sign-out-bookkeeping';

/** The folder and vault sync as the host drives it. */
export interface FolderPart {
  /** Starts watching a place; gives the number of files it will read. */
  add: (path: string, kind: WatchKind) => Promise<number>;
  catchUp: (keys: Set<string>) => Promise<void>;
  resume: () => void;
  onFile: (event: FileEvent) => void;
  stop?: () => void;
}

/** One AI tool's session saver as the host drives it. */
export interface SaverPart {
  scan: () => Promise<void>;
  recheck: () => Promise<void>;
  onFile: (event: FileEvent) => void;
  stop: () => void;
}

export interface RunnerPart {
  run: () => Promise<void>;
  stop: () => void;
}

/** The background parts of automatic capture; a part not given is simply not run. */
export interface SignedInParts {
  folders?: FolderPart;
  savers?: Partial<Record<ToolKey, SaverPart>>;
  thirtyDays?: RunnerPart;
  marks?: RunnerPart;
}

export type HostNative = Pick<
  Native,
  | 'sourcesSignedIn' | 'sourcesSignedOut' | 'settingsGet' | 'statusGet' | 'sourceOf' | 'sourceSet' | 'pauseFromServer'
  | 'watchAdd' | 'onStatus' | 'onPauseAsk' | 'onFileChanged' | 'onCommand' | 'pickFolder' | 'notify' | 'openInMain'
  | 'readerProbe' | 'readerRead' | 'readerSweep' | 'sessionProject' | 'setupStatus'
  | 'readFile' | 'sessionFiles' | 'codexSessions' | 'sessionMarks' | 'sessionMarkDone'
>;

/** What the parts are made with. */
export interface PartsContext {
  client: ApiClient;
  native: HostNative;
  store: Marks;
  sync: CaptureSync;
  consent: (key: ToolKey) => SourceConsent;
  /** The account key of the person, once the desktop program has it. */
  account: () => string | null;
  /** The reading service of the person signed in, made on first use (one per sign-in). */
  reading: () => Promise<ReadingService>;
  /** Counts and tells the secrets taken out of a file before it was sent. */
  secretsRemoved: (path: string, n: number) => void;
}

export type MakeParts = (context: PartsContext) => SignedInParts;

/** The folder and vault sync of the person signed in, asking the capture sync's gate. */
export function folderPart(native: FolderNative, context: PartsContext): FolderPart {
  const store = pageStorage();
  const folders = new FolderSync(native, context.client, context.store, {
    account: context.account,
    uploads: store && prefixedStore(store, FOLDERS_PREFIX),
    onRedacted: context.secretsRemoved,
    consent: { gate: (path) => context.sync.forPath(path), refused: (error) => context.sync.refused(error) },
  });
  return {
    add: (path, kind) => folders.add(path, kind),
    catchUp: (keys) => folders.catchUp(keys),
    resume: () => folders.resume(),
    onFile: (event) => folders.onEvent(event),
    stop: () => folders.stop(),
  };
}

/** The tools whose session-end hook leaves marks. */
const MARKED: readonly ToolKey[] = ['claude_code', 'cursor'];

/** The AI tools' session savers, the runner of the marks their session-end hooks leave, and the
 * 30-day read through the same savers, for the person signed in. */
export function sessionParts(
  native: SaverNative & MarkNative & ThirtyDayNative,
  context: PartsContext,
): Pick<SignedInParts, 'savers' | 'marks' | 'thirtyDays'> {
  const reading = () => context.reading();
  const tools = TOOL_ORDER.map((key) => {
    const consent = context.consent(key);
    const saver = key === 'codex'
      ? new CodexSessionSaver(native, consent, context.store, undefined, undefined, reading)
      : new SessionSaver(native, sessionReaders[key], consent, context.store, undefined, undefined, reading);
    return { key, saver, consent };
  });
  const marked = tools.flatMap(({ key, saver, consent }): [string, MarkTool][] =>
    MARKED.includes(key) ? [[key, { name: saver.tool.name, saver, consent }]] : []);
  return {
    savers: Object.fromEntries(tools.map(({ key, saver }) => [key, {
      scan: () => saver.scan(),
      recheck: () => saver.recheck(),
      onFile: (event: FileEvent) => saver.onEvent(event),
      stop: () => saver.stop(),
    }])),
    marks: new SessionMarkRunner(native, new Map(marked), context.store),
    thirtyDays: new ThirtyDayRead(
      native,
      tools.map(({ key, saver, consent }) => ({ key, tool: saver.tool, capture: saver, consent })),
      context.store,
      reading,
      context.account,
    ),
  };
}

export interface SignedInOptions {
  /** Makes the client of one automatic-capture source; the signed-in client when absent. */
  automatic?: (sourceId: string) => ApiClient;
  parts?: MakeParts;
}


export function removedSecretsText(path: string, n: number): string {
  return `Removed ${countPhrase(n, 'secret')} from ${lastName(path)} before sending.`;
}

export function placeAddedText(path: string, n: number): string {
  const name = lastName(path);
  return n === 0
    ? `${name} is added. Nothing is read from it while Quillon is paused.`
    : `Reading ${countPhrase(n, 'file')} from ${name}. New and changed files come in on their own.`;
}

const onKeys = (status: Status) =>
  new Set(Object.entries(status.sources).filter(([, state]) => state === 'on').map(([key]) => key));

const sameSet = (a: Set<string>, b: Set<string>) => a.size === b.size && [...a].every((key) => b.has(key));

/** Starts the signed-in host; the function it gives stops it. */
export function whileSignedIn(
  client: ApiClient,
  native: HostNative,
  store: Marks,
  options: SignedInOptions = {},
): () => void {
  let stopped = false;
  let account: string | null = null;
  let on = new Set<string>();
  const listening: Unsubscribe[] = [];
  let stopSaves: () => void = () => {};

  const sync = new CaptureSync({
    native, client, store, automatic: options.automatic, deviceId: () => captureDeviceId(store), account: () => account,
  });
  sync.exclusive = serialQueue;
  const parts: SignedInParts = (options.parts ?? (() => ({})))({
    client, native, store, sync,
    consent: (key) => consentFor(sync, key),
    account: () => account,
    reading: lazyReadingService({ client, native, store, accountKey, deviceId: captureDeviceId }),
    secretsRemoved: (path, n) => {
      addRemovedSecrets(n);
      toast(removedSecretsText(path, n));
    },
  });
  const savers = TOOL_ORDER.flatMap((key) => {
    const saver = parts.savers?.[key];
    return saver ? [[key, saver] as const] : [];
  });
  sync.onSynced = () => {
    parts.folders?.resume();
    void parts.marks?.run();
  };

  const notice = new SignInNotice(client, native, store, (key) => {
    account = key;
  });
  const ready = notice.ready.then((isReady) => isReady && !stopped);

  /** Reads what was newly turned on: the sync first, then the savers and folders of those keys. */
  async function follow(status: Status): Promise<void> {
    const nowOn = onKeys(status);
    if (sameSet(nowOn, on)) return;
    const newly = new Set([...nowOn].filter((key) => !on.has(key)));
    on = nowOn;
    await sync.sync();
    if (stopped) return;
    const scanning = savers.filter(([key]) => newly.has(key));
    await Promise.all([...scanning.map(([, saver]) => saver.scan()), parts.folders?.catchUp(newly)]);
    if (scanning.length > 0 && !stopped) await parts.thirtyDays?.run();
  }

  const followOrLog = (status: Status) =>
    follow(status).catch((error: unknown) =>
      console.error('Could not read the sources turned on; they are read again at the next change.', error));

  async function addPlace(kind: WatchKind): Promise<void> {
    if (!(await ready)) return;
    const path = await native.pickFolder(kind === 'obsidian' ? 'Choose your Obsidian vault' : 'Choose a folder');
    if (path === null || stopped) return;
    const key = sourceKey(path, kind);
    const wasOn = on.has(key);
    on.add(key);
    try {
      if (parts.folders) {
        const n = await parts.folders.add(path, kind);
        void sync.sync();
        toast(placeAddedText(path, n));
      } else {
        // Without the folder sync the place is only watched; nothing of it is read yet.
        await native.watchAdd(path, kind);
        void sync.sync();
        toast(`${lastName(path)} is added.`);
      }
    } catch (error) {
      if (!wasOn) on.delete(key);
      toast.error(typeof error === 'string' ? error : error instanceof Error ? error.message : String(error));
    }
  }

  const onWatch = (event: Event) => {
    const kind = (event as CustomEvent<unknown>).detail;
    if (kind === 'folder' || kind === 'obsidian') void addPlace(kind);
  };
  watchRequests.addEventListener('watch', onWatch);
  listening.push(
    () => watchRequests.removeEventListener('watch', onWatch),
    subscription(native.onCommand, (command) => {
      if (command === 'watch-folder') void addPlace('folder');
      else if (command === 'watch-vault') void addPlace('obsidian');
    }),
  );

  void ready.then(async (isReady) => {
    if (!isReady || stopped) return;
    listening.push(
      subscription(native.onFileChanged, (event) => {
        if (stopped) return;
        if (event.kind === 'ended') {
          void parts.marks?.run();
          return;
        }
        parts.folders?.onFile(event);
        for (const [, saver] of savers) saver.onFile(event);
      }),
      subscription(native.onStatus, (status) => {
        if (!stopped) void followOrLog(status);
      }),
      subscription(native.onPauseAsk, (ask) => {
        if (!stopped) sync.ask(ask);
      }),
    );
    sync.start();
    Promise.all(savers.map(([, saver]) => saver.recheck()))
      .then(() => Promise.all([parts.thirtyDays?.run(), parts.marks?.run()]))
      .catch((error: unknown) => console.error('Could not ask the reader again; it is asked at the next sign-in.', error));
    stopSaves = watchToolSaves(client, (title, body) => native.notify(title, body));
    native.statusGet().then(followOrLog, (error: unknown) =>
      console.error('Could not read the desktop status; it is read again at the next change.', error));
    try {
      const settings = await native.settingsGet();
      if (!stopped && Object.values(settings.sources).some((record) => record.toReview)) {
        await native.openInMain('#/settings/desktop');
      }
    } catch (error) {
      console.error('Could not check for sources waiting for this account; they show in the settings.', error);
    }
  });

  return () => {
    stopped = true;
    notice.stop();
    sync.stop();
    for (const [, saver] of savers) saver.stop();
    parts.folders?.stop?.();
    parts.thirtyDays?.stop();
    parts.marks?.stop();
    stopSaves();
    for (const stop of listening.splice(0)) stop();
  };
}
