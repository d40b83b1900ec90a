// The bridge object: the page's one door to the native side. One method per native command the
// page's adapters use, one subscription per event, the few window operations the page does
// itself, and the platform word. It keeps no state: the transport keeps the registrations and
// each channel its own delivery.
import type { EventScope, Transport, Unlisten } from './transport';
import type {
  Attached, CaptureKind, CaptureMessage, Chunk, CodexSessions, DesktopSettings, FileEvent, FileInfo,
  HookPlan, Listed, OpenMeeting, PauseAsk, Permissions, PermissionStatus, PipSide, PipSignedOutHow,
  ReadyUpdate, RecordingState, Clock, RulesFile, SessionMark, SettingsChange, SignedOutHow, SourceOf,
  Spooled, Started, Status, UpdateState, UpdateWaits, WatchKind, WindowApp, WindowAsk, WindowOffer,
} from './records';

export type Platform = 'mac' | 'windows' | 'linux';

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
  const call = <T>(cmd: string, args: Record<string, unknown> = {}) => transport.invoke<T>(cmd, args);
  const listen = <T>(event: string, scope: EventScope) => (handler: (payload: T) => void): Promise<Unlisten> =>
    transport.listen<T>(event, handler, scope);
  const listenBare = (event: string, scope: EventScope) => (handler: () => void): Promise<Unlisten> =>
    transport.listen(event, () => handler(), scope);
  const window = (operation: string, label?: string) =>
    call<null>(`plugin:window|${operation}`, label === undefined ? {} : { label });

  async function notificationsAllowed(): Promise<boolean> {
    const permission = environment.notificationPermission();
    if (permission === null || permission === 'default') {
      return call<boolean>('plugin:notification|is_permission_granted').then((granted) => granted === true, () => false);
    }
    return permission === 'granted';
  }

  return {
    // Recording and kept recordings
    captureStart: (kind: CaptureKind, onMessage: (message: CaptureMessage) => void, live: boolean) =>
      call<Started>('capture_start', { kind, live, onEvent: transport.channel(onMessage) }),
    capturePause: (id: string) => call<null>('capture_pause', { id }),
    captureResume: (id: string) => call<null>('capture_resume', { id }),
    captureStop: (id: string) => call<null>('capture_stop', { id }),
    captureHandedOver: (id: string, delivered: boolean) => call<null>('capture_handed_over', { id, delivered }),
    captureAttach: (id: string, onMessage: (message: CaptureMessage) => void) =>
      call<Attached | null>('capture_attach', { id, onEvent: transport.channel(onMessage) }),
    captureAck: (id: string, index: number) => call<null>('capture_ack', { id, index }),
    recordingClock: (id: string, clock: Clock | null) => call<null>('recording_clock', { id, clock }),
    recordingState: () => call<RecordingState>('recording_state'),
    openMeetingGet: () => call<OpenMeeting[]>('open_meeting_get'),
    openMeetingClear: (recordingId: string) => call<null>('open_meeting_clear', { recordingId }),
    capturesHeld: (cortelId: string) => call<number>('captures_held', { cortelId }),
    spoolList: () => call<Spooled[]>('spool_list'),
    spoolRead: (id: string, index: number) => call<Chunk>('spool_read', { id, index }),
    spoolAck: (id: string, index: number) => call<null>('spool_ack', { id, index }),
    spoolDiscard: (id: string) => call<null>('spool_discard', { id }),

    // Sources, watched places, session files and marks
    watchList: () => call<Listed[]>('watch_list'),
    watchAdd: (path: string, kind: WatchKind) => call<null>('watch_add', { path, kind }),
    watchRemove: (path: string) => call<null>('watch_remove', { path }),
    watchFiles: (path: string) => call<FileInfo[] | null>('watch_files', { path }),
    filesGone: (paths: string[]) => call<string[]>('files_gone', { paths }),
    readFile: (path: string) => call<string>('read_file', { path }),
    sourceOf: (path: string) => call<SourceOf | null>('source_of', { path }),
    statusGet: () => call<Status>('status_get'),
    onStatus: listen<Status>('desktop-status', 'page'),
    onPauseAsk: listen<PauseAsk>('capture-pause', 'page'),
    sourceSet: (key: string, on: boolean) => call<Status>('source_set', { key, on }),
    sourcePause: (key: string | null, minutes: number | null) => call<Status>('source_pause', { key, minutes }),
    sourceResume: (key: string | null) => call<Status>('source_resume', { key }),
    sourcesReview: (keep: string[]) => call<Status>('sources_review', { keep }),
    sourcesSignedIn: (account: string) => call<Status>('sources_signed_in', { account }),
    sourcesSignedOut: (how: SignedOutHow) => call<Status>('sources_signed_out', { how }),
    pauseFromServer: (until: string | null, open: boolean) => call<Status>('pause_from_server', { until, open }),
    codexSessions: () => call<CodexSessions>('codex_sessions'),
    sessionFiles: (key: string, since: number) =>
      call<FileInfo[]>('session_files', { key, sinceMs: Math.max(0, Math.floor(since)) }),
    sessionMarks: () => call<SessionMark[]>('session_marks'),
    sourcesHistory: (account: string) => call<boolean>('sources_history', { account }),
    rulesFiles: (folders: string[]) => call<RulesFile[]>('setup_rules_files', { folders }),
    sessionMarkDone: (id: string) => call<null>('session_mark_done', { id }),
    hookPlan: (key: string) => call<HookPlan>('hook_plan', { key }),
    onFileChanged: listen<FileEvent>('file-changed', 'page'),

    // Windows and the quick bar
    onCommand: listen<string>('tray', 'window'),
    onNavigate: listen<string>('navigate', 'page'),
    onPipKey: listen<boolean>('pip-key', 'window'),
    onPipOpen: listenBare('pip-open', 'window'),
    pipFit: (width: number, height: number) => call<PipSide>('pip_fit', { width, height }),
    pipFocus: () => call<null>('pip_focus'),
    pipRest: () => call<null>('pip_rest'),
    pipDrag: async (): Promise<void> => {
      await window('start_dragging');
    },
    pipAvatar: (enabled: boolean) => call<null>('pip_avatar', { enabled }),
    pipSignedOut: (how: PipSignedOutHow) => transport.emitTo('pip', 'pip-signed-out', how),
    onPipSignedOut: listen<PipSignedOutHow>('pip-signed-out', 'window'),
    mainSessionEnded: () => transport.emitTo('main', 'session-ended'),
    onMainSessionEnded: listenBare('session-ended', 'window'),
    setWindowTheme: async (mode: ThemeMode): Promise<void> => {
      // "system" is no fixed theme: the window follows the desktop's.
      await call<null>('plugin:window|set_theme', { value: mode === 'system' ? null : mode });
    },

    // Settings, permissions and the front window
    settingsGet: () => call<DesktopSettings>('settings_get'),
    settingsSet: (change: SettingsChange) => call<DesktopSettings>('settings_set', { change }),
    onSettings: listen<DesktopSettings>('desktop-settings', 'page'),
    microphoneStatus: async (): Promise<PermissionStatus> =>
      (await call<Permissions>('permission_status')).microphone,
    microphoneAllow: () => call<PermissionStatus>('microphone_allow'),
    windowOffer: () => call<WindowOffer>('window_offer'),
    windowRead: (ask: WindowAsk) => call<WindowOffer>('window_read', { ask }),
    windowDecline: () => call<null>('window_decline'),
    windowAccess: () => call<PermissionStatus>('window_access'),
    windowAccessRequest: () => call<PermissionStatus>('window_access_request'),
    windowAppRemove: (bundleId: string) => call<Record<string, WindowApp>>('window_app_remove', { bundleId }),

    /** Brings the main window back, to the front, and moves it to `hash`. */
    openInMain: async (hash: string): Promise<void> => {
      const windows = await call<string[]>('plugin:window|get_all_windows');
      if (windows.includes('main')) {
        await window('unminimize', 'main');
        await window('show', 'main');
        await window('set_focus', 'main');
      }
      await transport.emitTo('main', 'navigate', hash);
    },
    /** A folder the user picks, or null when the dialog was cancelled. */
    pickFolder: async (title: string): Promise<string | null> => {
      const chosen = await call<unknown>('plugin:dialog|open', { directory: true, multiple: false, title });
      return typeof chosen === 'string' ? chosen : null;
    },
    /** A system notification; nothing is shown, and nothing is said, when permission is refused. */
    notify: async (title: string, body: string): Promise<void> => {
      let allowed = await notificationsAllowed();
      if (!allowed) allowed = (await environment.requestNotificationPermission().catch(() => 'denied')) === 'granted';
      if (allowed) await call<null>('plugin:notification|notify', { title, body });
    },

    // Sign-in and updates
    openSignIn: (url: string) => call<null>('sign_in_open', { url }),
    onSignInLink: listen<string>('sign-in-link', 'page'),
    updateState: () => call<UpdateState>('update_state'),
    updateCheck: () => call<null>('update_check'),
    updateRestart: () => call<UpdateWaits | null>('update_restart'),
    onUpdateReady: listen<ReadyUpdate>('update-ready', 'window'),

    get platform(): Platform {
      return platformOf(environment.userAgent());
    },
  };
}

/** The bridge object the page roots receive as their prop `native`. */
export type Native = ReturnType<typeof makeNative>;
