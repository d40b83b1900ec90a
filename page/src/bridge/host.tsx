// AppHost: what the desktop can do for the page's views, as one object of optional members. A
// missing member means this app can't do that (the same views run on the web site, with no host
// at all), so every consumer checks a member before it uses it. Views never reach the bridge
// object themselves.
import { createContext, useContext, useEffect, useState } from 'react';
import type { ApiClient } from '../api/client';
import { captureAdapter } from './capture';
import { type DroppedFilesAdapter, droppedFilesAdapter } from './dropped-files';
import { type CleanOffer, windowAdapter } from './window-text';
import { serialQueue } from './serial-queue';
import type { Session } from '../api/records';
import { type Native, type Platform, type ThemeMode, sourceKey } from './native';
import type { Unlisten } from './transport';
import type {
  CaptureKind, Chunk, Clock, DesktopSettings, HookPlan, Listed, MicrophoneState, PermissionStatus, ReadyUpdate, SettingsChange,
  Status, TalkKeyState, UpdateState, UpdateWaits, WindowAsk,
} from './records';

/** A function that ends a subscription; it may be called before the registration has finished. */
export type Unsubscribe = () => void;

/** The signed-in scope: the user's id and the current cortel's id. */
export interface Who {
  userId: string;
  id: string;
}

export interface CaptureSession {
  id: string;
  level?: () => number;
  pause: () => Promise<void>;
  resume: () => Promise<void>;
  stop: () => Promise<void>;
  handedOver: (delivered: boolean) => Promise<void>;
  clock: (clock: Clock | null) => Promise<void>;
  ack: (index: number) => Promise<void>;
}

/** What a recording's listener takes of each chunk the desktop sends: its index (the upload's
 * place), its audio and whether it ends the recording. */
export type CaptureChunk = Pick<Chunk, 'index' | 'mediaType' | 'base64' | 'last'>;

export interface CaptureOptions {
  onFrame?: (frame: unknown) => void;
  live?: boolean;
  /** The recording ended on its own (its recorder died): the desktop's sentence. Whoever gives
   * this says it themselves; without it the adapter shows the sentence. */
  onFailed?: (message: string) => void;
}

export interface AttachedCapture {
  id: string;
  kind: CaptureKind;
  clock: Clock | null;
  stopRequested: boolean;
  /** The recording no longer runs: nothing comes after what was sent again. */
  stopping: boolean;
  /** How many held chunks the desktop sent again on this attach. */
  flushed: number;
  session: CaptureSession;
}

export interface CaptureAdapter {
  liveAudio: boolean;
  start: (kind: CaptureKind, onChunk: (chunk: CaptureChunk) => void, options?: CaptureOptions) => Promise<CaptureSession>;
  pending: (cortelId: string) => Promise<number>;
  /** How many recordings of the cortel the desktop holds that haven't reached the service: what
   * `pending` counts, less this window's that still record and the one `shown` (being finished). */
  unsent: (cortelId: string, shown: string | null) => Promise<number>;
  held: (kind: CaptureKind, cortelId?: string) => Promise<boolean>;
  attach: (
    cortelId: string,
    onChunk: (chunk: CaptureChunk, id: string) => void,
    options?: Pick<CaptureOptions, 'onFrame'>) => Promise<AttachedCapture[]>;
}

export interface SettingsAdapter {
  get: () => Promise<DesktopSettings>;
  set: (change: SettingsChange) => Promise<DesktopSettings>;
  onChange: (handler: (settings: DesktopSettings) => void) => Unsubscribe;
  /** Whether the desktop gave the program its talk key; absent where nothing can say. */
  talkKeyState?: () => Promise<TalkKeyState>;
}

export interface SourcesAdapter {
  status: () => Promise<Status>;
  onStatus: (handler: (status: Status) => void) => Unsubscribe;
  list: () => Promise<(Listed & { key: string })[]>;
  set: (key: string, on: boolean) => Promise<Status>;
  pause: (key: string | null, minutes: 15 | 60 | null) => Promise<Status>;
  resume: (key: string | null) => Promise<Status>;
  review: (keep: string[]) => Promise<Status>;
  remove: (path: string) => Promise<void>;
  hookPlan: (tool: 'claude_code' | 'cursor') => Promise<HookPlan>;
  watch: (kind: 'folder' | 'obsidian') => void;
}

export interface UpdatesAdapter {
  state: () => Promise<UpdateState>;
  check: () => Promise<void>;
  restart: () => Promise<UpdateWaits | null>;
  onReady: (handler: (update: ReadyUpdate) => void) => Unsubscribe;
}

export interface RemovedSecrets {
  count: () => number;
  onChange: (handler: (total: number) => void) => Unsubscribe;
}

export interface Microphone {
  status: () => Promise<MicrophoneState>;
  /** Asks for the microphone while undecided; refused, opens the desktop's sound settings. */
  allow: () => Promise<PermissionStatus>;
}

/** The front window's text, cleaned on this computer before a view sees it. */
export interface WindowAdapter {
  offer: () => Promise<CleanOffer>;
  read: (ask: WindowAsk) => Promise<CleanOffer>;
  decline: () => Promise<void>;
  access: () => Promise<PermissionStatus>;
  allowAccess: () => Promise<PermissionStatus>;
  remove: (bundleId: string) => Promise<void>;
}

/** The members of the desktop's services above the bridge (the set-up's `setup` and `toolSetup`)
 * are added by their own modules, as a feature adds its slice, so the bridge names nothing above it. */
export interface AppHost {
  platform?: Platform;
  capture?: CaptureAdapter;
  settings?: SettingsAdapter;
  sources?: SourcesAdapter;
  updates?: UpdatesAdapter;
  removedSecrets?: RemovedSecrets;
  microphone?: Microphone;
  window?: WindowAdapter;
  /** Files dropped on the window from another program, which the desktop takes itself. */
  droppedFiles?: DroppedFilesAdapter;
  setThemeMode?: (mode: ThemeMode) => void;
  onCommand?: (handler: (command: string) => void) => Unsubscribe;
  signInWithBrowser?: (provider?: string) => Promise<Session>;
  whileSignedIn?: () => () => void;
  signingOut?: () => Promise<void>;
  /** This computer's id at the service: a meeting opened here carries it, so that recovery can
   * tell this computer's meetings from another's. */
  deviceId?: () => string;
  /** Finishes what an earlier run left; a kept voice note's words go to `show`, which answers
   * whether a box took them (the voice note waits on disk until one does). */
  recover?: (who: Who, stop?: AbortSignal, show?: (text: string) => boolean) => Promise<string | null>;
  kept?: {
    list: (who: Who) => Promise<{ id: string; savedAtMs: number }[]>;
    remove: (id: string) => Promise<void>;
    /** How many recordings an earlier run left that recovery is still to finish for this person and cortel. */
    waiting: (who: Who) => Promise<number>;
  };
  signOutAnswered?: (confirmed: boolean) => Promise<void>;
  signedOut?: () => void;
}

/** The members the main root makes itself and hands to the host builder. */
export type RootMembers = Pick<
  AppHost,
  | 'toolSetup' | 'signInWithBrowser' | 'whileSignedIn' | 'signingOut' | 'deviceId' | 'recover' | 'kept' | 'signOutAnswered' | 'setup'
  | 'signedOut' | 'removedSecrets'
>;

/** Whether the platform takes the branch of the features built for the Mac (Linux does). */
export function macLike(platform: Platform): boolean {
  return platform !== 'windows';
}

/** Turns a registration that is still being made into a plain unsubscribe function. Once it is
 * called, the handler hears nothing more, and the registration goes as soon as it exists. A
 * failed registration is left to surface on its own. */
export function subscription<T>(
  register: (handler: (payload: T) => void) => Promise<Unlisten>,
  handler: (payload: T) => void,
): Unsubscribe {
  let active = true;
  const registration = register((payload) => {
    if (active) handler(payload);
  });
  return () => {
    active = false;
    registration.then((unlisten) => unlisten(), () => {});
  };
}

/** Tray commands the signed-in host takes itself. */
const hostCommands = ['watch-folder', 'watch-vault'];

function microphone(native: Native): Microphone {
  return { status: native.microphoneStatus, allow: native.microphoneAllow };
}

/** The desktop settings: a rejected `set` carries the program's sentence to the caller. */
function settings(native: Native): SettingsAdapter {
  return {
    get: native.settingsGet,
    set: native.settingsSet,
    onChange: (handler) => subscription(native.onSettings, handler),
    talkKeyState: native.talkKeyState,
  };
}

/** Self-update: the state, a check, the restart into a ready update, and its announcements. */
function updates(native: Native): UpdatesAdapter {
  return {
    state: native.updateState,
    check: async () => {
      await native.updateCheck();
    },
    restart: native.updateRestart,
    onReady: (handler) => subscription(native.onUpdateReady, handler),
  };
}

/** Carries the page event "watch" (detail "folder" or "obsidian") from `sources.watch` to the
 * signed-in host, which asks for the place once the person is known to the desktop program. */
export const watchRequests = new EventTarget();

/** The sources of automatic capture. Every change goes through `serialQueue`, so a change and
 * its follow-up finish before the next one starts; a refusal rejects with the program's sentence. */
export function sources(native: Native): SourcesAdapter {
  return {
    status: native.statusGet,
    onStatus: (handler) => subscription(native.onStatus, handler),
    list: async () => (await native.watchList()).map((row) => ({ ...row, key: sourceKey(row.path, row.kind) })),
    set: (key, on) => serialQueue(() => native.sourceSet(key, on)),
    pause: (key, minutes) => serialQueue(() => native.sourcePause(key, minutes)),
    resume: (key) => serialQueue(() => native.sourceResume(key)),
    review: (keep) => serialQueue(() => native.sourcesReview(keep)),
    remove: (path) => serialQueue(() => native.watchRemove(path)).then(() => {}),
    hookPlan: native.hookPlan,
    watch: (kind) => {
      watchRequests.dispatchEvent(new CustomEvent('watch', { detail: kind }));
    },
  };
}

/** The main window's host: the root's own members, then those made from the bridge object. */
export function mainHost(native: Native, own: RootMembers): AppHost {
  return {
    ...own,
    platform: native.platform,
    capture: captureAdapter(native),
    settings: settings(native),
    sources: sources(native),
    updates: updates(native),
    microphone: microphone(native),
    ...(macLike(native.platform) ? { window: windowAdapter(native) } : {}),
    droppedFiles: droppedFilesAdapter(native),
    setThemeMode: (mode) => {
      native.setWindowTheme(mode).catch(() => {});
    },
    onCommand: (handler) =>
      subscription(native.onCommand, (command) => {
        if (!hostCommands.includes(command)) handler(command);
      }),
  };
}

/** The quick-bar window's smaller host. */
export function pipHost(native: Native): AppHost {
  return {
    platform: native.platform,
    capture: captureAdapter(native),
    settings: settings(native),
    sources: sources(native),
    ...(macLike(native.platform) ? { window: windowAdapter(native) } : {}),
  };
}

export const AppHostContext = createContext<AppHost>({});

/** The host of the nearest root, or an empty one outside any root. */
export function useAppHost(): AppHost {
  return useContext(AppHostContext);
}

/** The service's API client, handed down by the app root and the quick-bar page. */
export const ApiContext = createContext<ApiClient | null>(null);

export function useApi(): ApiClient {
  const client = useContext(ApiContext);
  if (!client) throw new Error('useApi needs an ApiContext provider');
  return client;
}

/** Follows a value the host can ask for and announces: null until the first answer, then every
 * change. An answer that comes after a change was announced is older than it, and is dropped. */
function useFollowed<M, T>(
  member: M | undefined,
  ask: (member: M) => Promise<T>,
  follow: (member: M, handler: (value: T) => void) => Unsubscribe,
): T | null {
  const [value, setValue] = useState<{ member: M; value: T } | null>(null);
  useEffect(() => {
    if (!member) return;
    let present = true;
    let changed = false;
    ask(member).then(
      (first) => {
        if (present && !changed) setValue({ member, value: first });
      },
      (error: unknown) => console.error(`Quillon could not read the desktop's state: ${String(error)}`),
    );
    const stop = follow(member, (next) => {
      changed = true;
      if (present) setValue({ member, value: next });
    });
    return () => {
      present = false;
      stop();
    };
    // The two functions only pick the member's methods; the member is what matters.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [member]);
  return value !== null && value.member === member ? value.value : null;
}

/** The desktop settings for a view; null until known, and always null without a `settings` member. */
export function useDesktopSettings(): DesktopSettings | null {
  return useFollowed(useAppHost().settings, (s) => s.get(), (s, handler) => s.onChange(handler));
}

/**
 * What the desktop says of the talk key of the settings: the key, and why it opens nothing from
 * other apps (another program holds it, or it can't be one) or null while the program has it.
 * Null until known, and always null where nothing can say. Asked again whenever the key changes.
 */
export function useTalkKeyState(): TalkKeyState | null {
  const adapter = useAppHost().settings;
  const talkKey = useDesktopSettings()?.talkKey ?? null;
  const [state, setState] = useState<TalkKeyState | null>(null);
  useEffect(() => {
    if (!adapter?.talkKeyState || talkKey === null) return;
    let present = true;
    adapter.talkKeyState().then(
      (now) => present && setState(now),
      (error: unknown) => console.error(`Quillon could not ask whether its talk key works: ${String(error)}`),
    );
    return () => {
      present = false;
    };
  }, [adapter, talkKey]);
  return state !== null && state.talkKey === talkKey ? state : null;
}

/** Why the talk key of the settings opens nothing from other apps, or null while the program has
 * it or nothing can say. */
export function useTalkKeyRefusal(): string | null {
  return useTalkKeyState()?.refusal ?? null;
}

/** The desktop status for a view; null until known, and always null without a `sources` member. */
export function useSourcesStatus(): Status | null {
  return useFollowed(useAppHost().sources, (s) => s.status(), (s, handler) => s.onStatus(handler));
}
