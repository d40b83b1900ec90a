// What the native side answers and sends, as the page reads it. The bridge hands these on
// unchanged; a record whose shape belongs to a later part of the page is a plain JSON object
// here until that part gives it its fields.

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };
export type JsonObject = { [key: string]: JsonValue };

export type CaptureKind = 'meeting' | 'voice_note' | 'dictation';
export type SourceState = 'off' | 'on' | 'paused';
export type PermissionStatus = 'granted' | 'denied' | 'not_determined';
export type WatchKind = 'folder' | 'obsidian';

/** The page's clock of one recording, kept by the native side for the tray and the spool. */
export interface Clock {
  kind: CaptureKind;
  cortelId: string;
  startedAtMs: number;
  pausedMs: number;
  pausedSinceMs: number | null;
}

export interface Started {
  id: string;
  meters: boolean;
}

export interface Attached {
  id: string;
  kind: CaptureKind;
  recordingId: string;
  nextIndex: number;
  flushed: boolean;
  clock: Clock | null;
  stopRequested: boolean;
  stopping: boolean;
  meters: boolean;
}

/** One message of a recording's channel (a chunk, a level, a frame, a warning or a failure). */
export type CaptureMessage = JsonObject;
export type Chunk = JsonObject;
export type Spooled = JsonObject;
export type OpenMeeting = JsonObject;

export interface CaptureInfo {
  id: string;
  kind: CaptureKind;
  clock: Clock | null;
}

export interface RecordingState {
  captures: CaptureInfo[];
}

export interface Status {
  state: 'on' | 'off' | 'paused' | 'recording';
  sources: Record<string, SourceState>;
  waiting: boolean;
  signedOut: boolean;
  sentence: string;
  saving: boolean;
}

/** A pause or resume asked from the tray or another window. */
export type PauseAsk = { kind: 'pause'; minutes: 15 | 60 | null } | { kind: 'resume' };

export interface Listed {
  path: string;
  kind: WatchKind;
  found: boolean;
  hook: JsonValue;
}

export interface FileInfo {
  path: string;
  size: number;
  modifiedMs: number;
}

export interface SourceOf {
  key: string;
  state: SourceState;
}

export interface FileEvent {
  root: string;
  kind: string;
  path: string;
  gone: boolean;
}

export interface CodexSessions {
  dir: string;
  files: FileInfo[];
}

export interface SessionMark {
  id: string;
  tool: string;
  sessionId: string;
  transcriptPath: string;
  endedMs: number;
}

export type RulesFile = JsonObject;

export interface HookPlan {
  file: string;
  adds: JsonValue;
  fileExists: boolean;
  problem: string | null;
}

export interface PipSide {
  left: boolean;
  above: boolean;
}

export type PipSignedOutHow = 'signed-out' | 'ended';
export type SignedOutHow = 'pressed' | 'ended' | 'unconfirmed';

export interface Permissions {
  microphone: PermissionStatus;
  [device: string]: JsonValue;
}

export type WindowAsk = 'once' | 'again' | 'always';

export interface WindowOffer {
  state: string;
  app: string | null;
  bundleId: string | null;
  title: string | null;
  url: string | null;
  selection: string | null;
  text: string | null;
  truncated: boolean;
}

export interface WindowApp {
  name: string;
  choice: 'always' | 'never';
  agreedAt: string;
}

export type DesktopSettings = JsonObject;
export type SettingsChange = JsonObject;
/** An update installed on disk and announced ("update-ready", and the ready one of the state). */
export interface ReadyUpdate {
  version: string;
  notes: string | null;
  /** The announcement answers a check the person asked for (or repeats one for it). */
  asked: boolean;
  installed: boolean;
}

export interface UpdateState {
  /** The running program's version. */
  version: string;
  /** Whether this build updates itself at all. */
  enabled: boolean;
  ready: ReadyUpdate | null;
}

/** What a refused restart waits for: a meeting that is still being saved, or a running recording. */
export type UpdateWaits = 'saving' | 'recording';
