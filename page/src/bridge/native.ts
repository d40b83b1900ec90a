// The bridge object: the page's one door to the native side. One method per native command the
// page's adapters use, one subscription per event, the few window operations the page does
// itself, and the platform word. It keeps no state: the transport keeps the registrations and
// each channel its own delivery.
import { z } from '../api/shapes';
import type { EventScope, Transport, Unlisten } from './transport';
import {
  Attached, CaptureMessage, Chunk, CodexSessions, DesktopSettings, FileEvent, FileInfo, FilesDropped, Found, HookPlan, LeftOutList, Listed,
  OpenMeeting, PauseAsk, Permissions, PermissionStatus, PipSide, ReaderError, ReaderStatus, ReadResult, ReadyUpdate, RecordingState,
  RulesFile, SessionMark, SessionProject, SetupTool, SourceOf, Spooled, Started, Status, TalkKeyState, ToolPlan, ToolResult, ToolStatus,
  UndoResult, UpdateState, UpdateWaits, type LeftOutProject,
  WindowApp, WindowOffer, type ReadRequest,
  type CaptureKind, type Clock, type MicrophoneState, type PipSignedOutHow, type SettingsChange, type SignedOutHow, type WatchKind,
  type ReaderErrorRecord, type WindowAsk,
} from './records';

export type Platform = 'mac' | 'windows' | 'linux';

/** What "setup_apply_tool" is asked: `key` is the tool key, which goes only into the keychain. */
export interface ApplyRequest {
  tool: SetupTool;
  key: string;
  account: string;
  cortelId: string;
  cortelAddress: string;
  leftOut: LeftOutProject[];
}

/** The platform word from the webview's user agent: "windows" for Windows, "linux" for Linux,
 * "mac" otherwise. Linux takes the branch the page has for the Mac wherever a feature is on. */
export function platformOf(userAgent: string): Platform {
  if (/\bWindows\b/.test(userAgent)) return 'windows';
  if (/\bLinux\b/.test(userAgent)) return 'linux';
  return 'mac';
}

/** The source key of a watched place, or an AI tool's own key as it is. */
export function sourceKey(path: string, kind: string): string {
  if (kind === 'folder') return `folder:${path}`;
  if (kind === 'obsidian') return `vault:${path}`;
  return kind;
}

export type ThemeMode = 'light' | 'dark' | 'system';

interface Environment {
  userAgent: () => string;
  /** The webview's own notification permission, or null where the webview has none. */
  notificationPermission: () => NotificationPermission | null;
  requestNotificationPermission: () => Promise<NotificationPermission>;
}

const webview: Environment = {
  userAgent: () => navigator.userAgent,
  notificationPermission: () => (typeof Notification === 'undefined' ? null : Notification.permission),
  requestNotificationPermission: () =>
    typeof Notification === 'undefined' ? Promise.resolve('denied') : Notification.requestPermission(),
};

export function makeNative(transport: Transport, environment: Environment = webview) {
  const send = (cmd: string, args: Record<string, unknown> = {}) => transport.invoke<unknown>(cmd, args);
  /** Calls a command and checks its reply: a reply of another shape is logged with the command's
   * name and rejects with a sentence, as a refused call does. */
  const call = <S extends z.ZodType>(cmd: string, reply: S, args: Record<string, unknown> = {}): Promise<z.infer<S>> =>
    send(cmd, args).then((value) => checked(`the answer of ${cmd}`, reply, value));
  const nothing = z.null();
  /** Registers a handler for an event whose payload is checked; a payload of another shape is
   * logged with the event's name and not handed on. */
  const listen = <S extends z.ZodType>(event: string, payload: S, scope: EventScope) =>
    (handler: (payload: z.infer<S>) => void): Promise<Unlisten> =>
      transport.listen<unknown>(event, (value) => {
        const read = readOrLog(`the event ${event}`, payload, value);
        if (read.ok) handler(read.value);
      }, scope);
  const listenBare = (event: string, scope: EventScope) => (handler: () => void): Promise<Unlisten> =>
    transport.listen(event, () => handler(), scope);
  /** Registers a handler for an event the program holds while the page is not there to hear it
   * (one that came before the page loaded), and once it is in place tells the program the page
   * listens, so that what was held comes to it. */
  const listenHeld = <S extends z.ZodType>(event: string, payload: S, scope: EventScope, what: string) =>
    async (handler: (payload: z.infer<S>) => void): Promise<Unlisten> => {
      const unlisten = await listen(event, payload, scope)(handler);
      await call('plugin:event|listen', nothing, { event }).catch((error: unknown) =>
        console.error(`Could not tell Quillon the page listens for ${what}`, error));
      return unlisten;
    };
  /** A recording's channel: each message is checked before it reaches `onMessage`. */
  const captureChannel = (cmd: string, onMessage: (message: CaptureMessage) => void) =>
    transport.channel<unknown>((value) => {
      const read = readOrLog(`a message of ${cmd}`, CaptureMessage, value);
      if (read.ok) onMessage(read.value);
    });
  const window = (operation: string, label?: string) =>
    call(`plugin:window|${operation}`, nothing, label === undefined ? {} : { label });

  async function notificationsAllowed(): Promise<boolean> {
    const permission = environment.notificationPermission();
    if (permission === null || permission === 'default') {
      return send('plugin:notification|is_permission_granted').then((granted) => granted === true, () => false);
    }
    return permission === 'granted';
  }

  return {
    // Recording and kept recordings
    captureStart: (kind: CaptureKind, onMessage: (message: CaptureMessage) => void, live: boolean) =>
      call('capture_start', Started, { kind, live, onEvent: captureChannel('capture_start', onMessage) }),
    capturePause: (id: string) => call('capture_pause', nothing, { id }),
    captureResume: (id: string) => call('capture_resume', nothing, { id }),
    captureStop: (id: string) => call('capture_stop', nothing, { id }),
    captureHandedOver: (id: string, delivered: boolean) => call('capture_handed_over', nothing, { id, delivered }),
    captureAttach: (id: string, onMessage: (message: CaptureMessage) => void) =>
      call('capture_attach', Attached.nullable(), { id, onEvent: captureChannel('capture_attach', onMessage) }),
    captureAck: (id: string, index: number) => call('capture_ack', nothing, { id, index }),
    recordingClock: (id: string, clock: Clock | null) => call('recording_clock', nothing, { id, clock }),
    recordingState: () => call('recording_state', RecordingState),
    openMeetingGet: () => call('open_meeting_get', z.array(OpenMeeting)),
    openMeetingClear: (recordingId: string) => call('open_meeting_clear', nothing, { recordingId }),
    capturesHeld: (cortelId: string) => call('captures_held', z.number(), { cortelId }),
    spoolList: () => call('spool_list', z.array(Spooled)),
    spoolRead: (id: string, index: number) => call('spool_read', Chunk, { id, index }),
    spoolAck: (id: string, index: number) => call('spool_ack', nothing, { id, index }),
    spoolDiscard: (id: string) => call('spool_discard', nothing, { id }),
    spoolName: (id: string, recordingId: string | null, cortelId: string) => call('spool_name', nothing, { id, recordingId, cortelId }),

    // Sources, watched places, session files and marks
    watchList: () => call('watch_list', z.array(Listed)),
    watchAdd: (path: string, kind: WatchKind) => call('watch_add', nothing, { path, kind }),
    watchRemove: (path: string) => call('watch_remove', nothing, { path }),
    watchFiles: (path: string) => call('watch_files', z.array(FileInfo).nullable(), { path }),
    filesGone: (paths: string[]) => call('files_gone', z.array(z.string()), { paths }),
    readFile: (path: string) => call('read_file', z.string(), { path }),
    sourceOf: (path: string) => call('source_of', SourceOf.nullable(), { path }),
    // Files dropped on the window from another program: held by the desktop, read in slices.
    onFileDrag: listen('file-drag', z.boolean(), 'page'),
    onFilesDropped: listen('files-dropped', FilesDropped, 'page'),
    droppedRead: (id: number, offset: number, length: number) => call('dropped_read', z.string(), { id, offset, length }),
    droppedRelease: (id: number) => call('dropped_release', nothing, { id }),
    statusGet: () => call('status_get', Status),
    onStatus: listen('desktop-status', Status, 'page'),
    onPauseAsk: listen('capture-pause', PauseAsk, 'page'),
    sourceSet: (key: string, on: boolean) => call('source_set', Status, { key, on }),
    sourcePause: (key: string | null, minutes: number | null) => call('source_pause', Status, { key, minutes }),
    sourceResume: (key: string | null) => call('source_resume', Status, { key }),
    sourcesReview: (keep: string[]) => call('sources_review', Status, { keep }),
    /** `timeZone`: the signed-in session's, in which the tray shows its times as the windows do. */
    sourcesSignedIn: (account: string, timeZone?: string) => call('sources_signed_in', Status, { account, timeZone }),
    sourcesSignedOut: (how: SignedOutHow) => call('sources_signed_out', Status, { how }),
    pauseFromServer: (until: string | null, open: boolean) => call('pause_from_server', Status, { until, open }),
    codexSessions: () => call('codex_sessions', CodexSessions),
    sessionFiles: (key: string, since: number) =>
      call('session_files', z.array(FileInfo), { key, sinceMs: Math.max(0, Math.floor(since)) }),
    sessionMarks: () => call('session_marks', z.array(SessionMark)),
    sourcesHistory: (account: string) => call('sources_history', z.boolean(), { account }),
    rulesFiles: (folders: string[]) => call('setup_rules_files', z.array(RulesFile), { folders }),
    sessionMarkDone: (id: string) => call('session_mark_done', nothing, { id }),
    hookPlan: (key: string) => call('hook_plan', HookPlan, { key }),
    onFileChanged: listen('file-changed', FileEvent, 'page'),

    // The local reader and the AI tools' set-up. A reader command fails with the reader's error
    // record; the reader client turns it into an error object.
    readerProbe: () => call('reader_probe', ReaderStatus),
    readerRead: (request: ReadRequest) => call('reader_read', ReadResult, { request }),
    readerSweep: () => call('reader_sweep', nothing),
    setupStatus: (account: string, cortelId: string) => call('setup_status', z.array(ToolStatus), { account, cortelId }),
    sessionProject: (folder: string) => call('session_project', SessionProject.nullable(), { folder }),
    setupFind: () => call('setup_find', Found),
    setupPlan: (tools: SetupTool[]) => call('setup_plan', z.array(ToolPlan), { tools }),
    setupApplyTool: (request: ApplyRequest) => call('setup_apply_tool', ToolResult, { request }),
    setupUndoTool: (tool: SetupTool) => call('setup_undo_tool', UndoResult, { tool }),
    /** The scope's left-out projects; with `projects`, after storing those as its list. */
    setupLeftOut: (account: string, cortelId: string, projects: LeftOutProject[] | null) =>
      call('setup_left_out', LeftOutList, { account, cortelId, projects }),
    setupRevokes: () => call('setup_revokes', z.array(SetupTool)),
    setupRevoked: (tool: SetupTool) => call('setup_revoked', nothing, { tool }),

    // Windows and the quick bar
    onCommand: listen('tray', z.string(), 'window'),
    onNavigate: listen('navigate', z.string(), 'page'),
    /** The talk key in the quick bar's window; a press that comes before the page listens (the
     * page still loading) is held until then. */
    onPipKey: listenHeld('pip-key', z.boolean(), 'window', 'the talk key'),
    onPipOpen: listenBare('pip-open', 'window'),
    pipFit: (width: number, height: number) => call('pip_fit', PipSide, { width, height }),
    pipFocus: () => call('pip_focus', nothing),
    pipRest: () => call('pip_rest', nothing),
    pipDrag: async (): Promise<void> => {
      await window('start_dragging');
    },
    pipAvatar: (enabled: boolean) => call('pip_avatar', nothing, { enabled }),
    pipSignedOut: (how: PipSignedOutHow) => transport.emitTo('pip', 'pip-signed-out', how),
    onPipSignedOut: listen('pip-signed-out', z.enum(['signed-out', 'ended']), 'window'),
    pipSignedIn: () => transport.emitTo('pip', 'pip-signed-in'),
    onPipSignedIn: listenBare('pip-signed-in', 'window'),
    mainSessionEnded: () => transport.emitTo('main', 'session-ended'),
    onMainSessionEnded: listenBare('session-ended', 'window'),
    setWindowTheme: async (mode: ThemeMode): Promise<void> => {
      // "system" is no fixed theme: the window follows the desktop's.
      await call('plugin:window|set_theme', nothing, { value: mode === 'system' ? null : mode });
    },

    // Settings, permissions and the front window
    settingsGet: () => call('settings_get', DesktopSettings),
    settingsSet: (change: SettingsChange) => call('settings_set', DesktopSettings, { change }),
    onSettings: listen('desktop-settings', DesktopSettings, 'page'),
    talkKeyState: () => call('talk_key_state', TalkKeyState),
    microphoneStatus: async (): Promise<MicrophoneState> => {
      const { microphone, soundSettings } = await call('permission_status', Permissions);
      return { status: microphone, soundSettings };
    },
    microphoneAllow: () => call('microphone_allow', PermissionStatus),
    windowOffer: () => call('window_offer', WindowOffer),
    windowRead: (ask: WindowAsk) => call('window_read', WindowOffer, { ask }),
    windowDecline: () => call('window_decline', nothing),
    windowAccess: () => call('window_access', PermissionStatus),
    windowAccessRequest: () => call('window_access_request', PermissionStatus),
    windowAppRemove: (bundleId: string) => call('window_app_remove', z.record(z.string(), WindowApp), { bundleId }),

    /** Brings the main window back, to the front, and moves it to `hash`. */
    openInMain: async (hash: string): Promise<void> => {
      const windows = await call('plugin:window|get_all_windows', z.array(z.string()));
      if (windows.includes('main')) {
        await window('unminimize', 'main');
        await window('show', 'main');
        await window('set_focus', 'main');
      }
      await transport.emitTo('main', 'navigate', hash);
    },
    /** A folder the user picks, or null when the dialog was cancelled. */
    pickFolder: async (title: string): Promise<string | null> => {
      const chosen = await send('plugin:dialog|open', { directory: true, multiple: false, title });
      return typeof chosen === 'string' ? chosen : null;
    },
    /** A system notification; nothing is shown, and nothing is said, when permission is refused. */
    notify: async (title: string, body: string): Promise<void> => {
      let allowed = await notificationsAllowed();
      if (!allowed) allowed = (await environment.requestNotificationPermission().catch(() => 'denied')) === 'granted';
      if (allowed) await call('plugin:notification|notify', nothing, { title, body });
    },

    // Sign-in and updates
    openSignIn: (url: string) => call('sign_in_open', nothing, { url }),
    /** Sign-in links; one that came before the page listened (one that started the program) is
     * held until then. */
    onSignInLink: listenHeld('sign-in-link', z.string(), 'page', 'sign-in links'),
    updateState: () => call('update_state', UpdateState),
    updateCheck: () => call('update_check', nothing),
    updateRestart: () => call('update_restart', UpdateWaits.nullable()),
    onUpdateReady: listen('update-ready', ReadyUpdate, 'window'),

    get platform(): Platform {
      return platformOf(environment.userAgent());
    },
  };
}

/** The reader's error record, when a failed reader command sent one; null for any other failure. */
export function readerErrorOf(failure: unknown): ReaderErrorRecord | null {
  const read = ReaderError.safeParse(failure);
  return read.success ? read.data : null;
}

type Read<T> = { ok: true; value: T } | { ok: false };

/** Checks a value from the native side against its schema; a failure is logged with what it was. */
function readOrLog<S extends z.ZodType>(what: string, schema: S, value: unknown): Read<z.infer<S>> {
  const read = schema.safeParse(value);
  if (read.success) return { ok: true, value: read.data };
  console.error(`Quillon could not read ${what}: it has another shape`, read.error.issues);
  return { ok: false };
}

/** Like `readOrLog`, but a failure rejects with the sentence a person can be shown. */
function checked<S extends z.ZodType>(what: string, schema: S, value: unknown): z.infer<S> {
  const read = readOrLog(what, schema, value);
  if (!read.ok) throw `Quillon could not read ${what}.`;
  return read.value;
}

/** The bridge object the page roots receive as their prop `native`. */
export type Native = ReturnType<typeof makeNative>;
