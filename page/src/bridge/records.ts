// What the native side answers and sends, as the page reads it. Each record is a schema and the
// type read from it, under one name, built like the service's records: the bridge object checks
// every reply, event and channel value against its schema, and a test checks each schema against
// the samples the native side writes. A record whose shape belongs to a later part of the page
// is a plain JSON object here until that part gives it its fields.
import { TOOL_ORDER } from '../api/ai-tools';
import { int, mapOf, z } from '../api/shapes';

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };
export type JsonObject = { [key: string]: JsonValue };

const JsonValue: z.ZodType<JsonValue> = z.lazy(() =>
  z.union([z.null(), z.boolean(), z.number(), z.string(), z.array(JsonValue), z.record(z.string(), JsonValue)]),
);
const JsonObject: z.ZodType<JsonObject> = z.record(z.string(), JsonValue);

/** A time as the native side writes it: RFC 3339 in UTC with "Z". */
const time = z.iso.datetime();
const count = int.nonnegative();

export const CaptureKind = z.enum(['meeting', 'voice_note', 'dictation']);
export type CaptureKind = z.infer<typeof CaptureKind>;
export const SourceState = z.enum(['off', 'on', 'paused']);
export type SourceState = z.infer<typeof SourceState>;
export const PermissionStatus = z.enum(['granted', 'denied', 'not_determined']);
export type PermissionStatus = z.infer<typeof PermissionStatus>;
/** The places a person watches. */
export const WatchKind = z.enum(['folder', 'obsidian']);
export type WatchKind = z.infer<typeof WatchKind>;
/** Every root the watcher follows: the watched places, the AI tools' session folders and the
 * session marks ("ended"). */
export const WatchedRootKind = z.enum(['folder', 'obsidian', 'codex', 'claude_code', 'cursor', 'antigravity', 'ended']);

/** The clock of one recording, kept by the native side for the tray and the spool. */
export const Clock = z.object({
  /** The service's id of the recording; a meeting always has one. */
  recordingId: z.string().nullable().optional(),
  kind: CaptureKind,
  cortelId: z.string(),
  startedAtMs: count,
  pausedMs: count,
  pausedSinceMs: count.nullable(),
});
export type Clock = z.infer<typeof Clock>;

/** The reply of "capture_start". */
export const Started = z.object({ id: z.string(), meters: z.boolean() });
export type Started = z.infer<typeof Started>;

/** The reply of "capture_attach". */
export const Attached = z.object({
  id: z.string(),
  kind: CaptureKind,
  recordingId: z.string().nullable(),
  nextIndex: count,
  /** The index up to which the page's chunks have been handed over. */
  flushed: count,
  clock: Clock,
  stopRequested: z.boolean(),
  stopping: z.boolean(),
  meters: z.boolean(),
});
export type Attached = z.infer<typeof Attached>;

/** One piece of a recording; the same record is a part file of the spool ("spool_read"). */
export const Chunk = z.object({
  index: count,
  startMs: count,
  endMs: count,
  mediaType: z.string(),
  base64: z.string(),
  last: z.boolean(),
});
export type Chunk = z.infer<typeof Chunk>;

/** A short live piece of the sound, for live text. */
export const Frame = z.object({ startMs: count, base64: z.string() });
export type Frame = z.infer<typeof Frame>;

/** The loudness of the microphone and of the computer's sound, from 0 to 1. */
export const Level = z.object({ mic: z.number(), system: z.number() });
export type Level = z.infer<typeof Level>;

/** One message of a recording's channel: a chunk, a frame, a level, a failure or a warning. */
export const CaptureMessage = z.discriminatedUnion('event', [
  z.object({ event: z.literal('chunk'), data: Chunk }),
  z.object({ event: z.literal('frame'), data: Frame }),
  z.object({ event: z.literal('level'), data: Level }),
  z.object({ event: z.literal('failed'), data: z.object({ message: z.string() }) }),
  z.object({ event: z.literal('warning'), data: z.object({ message: z.string() }) }),
]);
export type CaptureMessage = z.infer<typeof CaptureMessage>;

/** Whose recording a spool folder holds, as its note says. */
export const SpoolNote = z.object({
  kind: CaptureKind,
  recordingId: z.string().nullable(),
  cortelId: z.string().nullable(),
  /** The account tag signed in when the note was written. */
  account: z.string().nullable(),
});
export type SpoolNote = z.infer<typeof SpoolNote>;

/** One recording an earlier run left on disk ("spool_list"). */
export const Spooled = z.object({
  id: z.string(),
  /** Null when the folder's note is missing or unreadable. */
  meta: SpoolNote.nullable(),
  /** The indexes of the parts kept, ascending. */
  parts: z.array(count),
  modifiedMs: count,
});
export type Spooled = z.infer<typeof Spooled>;

/** One meeting the open meetings note lists ("open_meeting_get"). */
export const OpenMeeting = z.object({
  recordingId: z.string(),
  startedAtMs: count,
  account: z.string().nullable(),
  cortelId: z.string(),
});
export type OpenMeeting = z.infer<typeof OpenMeeting>;

/** What the page learns of one capture. */
export const CaptureInfo = z.object({
  id: z.string(),
  kind: CaptureKind,
  clock: Clock.nullable(),
  stopping: z.boolean(),
  stopRequested: z.boolean(),
});
export type CaptureInfo = z.infer<typeof CaptureInfo>;

/** The reply of "recording_state": the captures of the calling window. */
export const RecordingState = z.object({ captures: z.array(CaptureInfo) });
export type RecordingState = z.infer<typeof RecordingState>;

/** The capture status of the whole computer ("status_get", "desktop-status"). */
export const Status = z.object({
  state: z.enum(['on', 'off', 'paused', 'recording']),
  pausedUntil: time.nullable(),
  waiting: z.boolean(),
  signedOut: z.boolean(),
  holding: z.boolean(),
  sources: mapOf(SourceState),
  sentence: z.string(),
  saving: z.boolean(),
});
export type Status = z.infer<typeof Status>;

/** A pause or resume asked from the tray or another window ("capture-pause"). */
export const PauseAsk = z.discriminatedUnion('kind', [
  z.object({ kind: z.literal('pause'), minutes: z.union([z.literal(15), z.literal(60)]).nullable() }),
  z.object({ kind: z.literal('resume') }),
]);
export type PauseAsk = z.infer<typeof PauseAsk>;

/** One row of "watch_list"; only the Claude Code and Cursor rows carry `hook`. */
export const Listed = z.object({
  path: z.string(),
  kind: WatchedRootKind,
  found: z.boolean(),
  hook: z.boolean().nullable().optional(),
});
export type Listed = z.infer<typeof Listed>;

export const FileInfo = z.object({ path: z.string(), size: count, modifiedMs: count });
export type FileInfo = z.infer<typeof FileInfo>;

export const SourceOf = z.object({ key: z.string(), state: SourceState });
export type SourceOf = z.infer<typeof SourceOf>;

/** A change under a watched root ("file-changed"); `size` is the file’s size when the change was
 * seen, for a watched place’s file that is there, and null or absent when none was told. */
export const FileEvent = z.object({ root: z.string(), kind: WatchedRootKind, path: z.string(), gone: z.boolean(), size: count.nullable().optional() });
export type FileEvent = z.infer<typeof FileEvent>;

/** A file dropped on the window from another program, held open by the desktop under `id` until
 * the page has read it ("files-dropped"); `type` is the media type its name suggests, or empty. */
export const DroppedFile = z.object({ id: count, name: z.string(), size: count, modifiedMs: count, type: z.string() });
export type DroppedFile = z.infer<typeof DroppedFile>;

/** What one drop from another program brought: the files, the paths refused by name, and where
 * in the window it was let go (the page's pixels). */
export const FilesDropped = z.object({
  files: z.array(DroppedFile),
  refused: z.array(z.object({ name: z.string(), why: z.enum(['folder', 'unreadable']) })),
  x: int,
  y: int,
});
export type FilesDropped = z.infer<typeof FilesDropped>;

/** "codex_sessions": `dir` is null when Codex's sessions were not listed (off, paused, or no folder). */
export const CodexSessions = z.object({ dir: z.string().nullable(), files: z.array(FileInfo) });
export type CodexSessions = z.infer<typeof CodexSessions>;

export const SessionMark = z.object({
  id: z.string(),
  tool: z.string(),
  /** Null when the tool named no session or no transcript. */
  sessionId: z.string().nullable(),
  transcriptPath: z.string().nullable(),
  endedMs: count,
});
export type SessionMark = z.infer<typeof SessionMark>;

/** One of the person's rules files ("setup_rules_files"): a label and the file's trimmed start. */
export const RulesFile = z.object({ name: z.string(), text: z.string() });
export type RulesFile = z.infer<typeof RulesFile>;

export const HookPlan = z.object({
  file: z.string(),
  /** The entry as it is written into the file, already laid out as text. */
  adds: z.string(),
  fileExists: z.boolean(),
  problem: z.string().nullable(),
});
export type HookPlan = z.infer<typeof HookPlan>;

export const PipSide = z.object({ left: z.boolean(), above: z.boolean() });
export type PipSide = z.infer<typeof PipSide>;

export type PipSignedOutHow = 'signed-out' | 'ended';
export type SignedOutHow = 'pressed' | 'ended' | 'unconfirmed';

/** The reply of "permission_status": the microphone's and any other device's permission, and
 * whether the desktop's sound settings, where a refused microphone is turned on, can be opened. */
export const Permissions = z.looseObject({ microphone: PermissionStatus, soundSettings: z.boolean().default(false) });
export type Permissions = z.infer<typeof Permissions>;

/** The microphone as the settings show it. */
export interface MicrophoneState {
  status: PermissionStatus;
  /** "microphone_allow" opens the desktop's sound settings when the microphone is refused. */
  soundSettings: boolean;
}

export type WindowAsk = 'once' | 'again' | 'always';

/** What the quick bar may offer of the window the user was in: nothing, the application alone
 * (never read, not decided on, no access, nothing readable), or its text. */
export const WindowOffer = z.union([
  z.object({ state: z.literal('none') }),
  z.object({ state: z.enum(['never', 'ask', 'no_access', 'unreadable']), app: z.string() }),
  z.object({
    state: z.literal('read'),
    app: z.string(),
    bundleId: z.string(),
    title: z.string(),
    url: z.string().nullable(),
    selection: z.boolean(),
    text: z.string(),
    truncated: z.boolean(),
  }),
]);
export type WindowOffer = z.infer<typeof WindowOffer>;

/** Whether one application's front window may be read, by the application's identity. */
export const WindowApp = z.object({ name: z.string(), choice: z.enum(['always', 'never']), agreedAt: time });
export type WindowApp = z.infer<typeof WindowApp>;

/** One source's record in the settings, by source key. */
export const SourceRecord = z.object({
  state: SourceState,
  agreedAt: time.nullable(),
  pausedUntil: time.nullable(),
  toReview: z.boolean(),
  account: z.string().nullable(),
  floor: time.nullable(),
  historyFrom: time.nullable(),
  historyEnded: time.nullable(),
});
export type SourceRecord = z.infer<typeof SourceRecord>;

/** A period in which nothing of a source may be sent; open while `to` is null. */
export const Hold = z.object({ from: time, to: time.nullable() });

/** The quick bar's saved place: a display and fractions of its work area. */
export const PipPlace = z.object({ display: z.string(), origin: z.tuple([int, int]), x: z.number(), y: z.number() });

/** The talk key a desktop has until the person chooses another; the desktop program starts with
 * the same one. */
export const DEFAULT_TALK_KEY = 'Alt+Space';

/** The desktop settings ("settings_get", "settings_set", "desktop-settings"). */
export const DesktopSettings = z.object({
  showPip: z.boolean(),
  hideWhenIdle: z.boolean(),
  pinned: z.boolean(),
  talkKey: z.string(),
  sounds: z.boolean(),
  calmMotion: z.boolean(),
  voiceLanguage: z.string(),
  voiceScript: z.string(),
  readAloud: z.boolean(),
  pipPlace: PipPlace.nullable(),
  sources: mapOf(SourceRecord),
  pausedUntil: time.nullable(),
  pausedOpen: z.boolean(),
  sourcesSince: time.nullable(),
  held: mapOf(z.array(Hold)),
  /** By source key, the record of the account that agreed to a source another account then did
   * not keep; it comes back when that account signs in again. */
  setAside: mapOf(SourceRecord),
  /** The accounts that signed in on this computer; null when it has no record of them. */
  accountsSeen: z.array(z.string()).nullable(),
  openAtLogin: z.boolean(),
  loginAskedAt: time.nullable(),
  windowApps: mapOf(WindowApp),
});
export type DesktopSettings = z.infer<typeof DesktopSettings>;

/** The talk key as the desktop has it ("talk_key_state"): the record's text and, while the desktop
 * has not given it to the program, the sentence that says why. */
export const TalkKeyState = z.object({ talkKey: z.string(), refusal: z.string().nullable() });
export type TalkKeyState = z.infer<typeof TalkKeyState>;

/** The person's own choices, as "settings_set" takes them: a missing key leaves it as it is. */
export const SettingsChange = DesktopSettings.pick({
  showPip: true,
  hideWhenIdle: true,
  pinned: true,
  talkKey: true,
  sounds: true,
  calmMotion: true,
  voiceLanguage: true,
  voiceScript: true,
  readAloud: true,
  openAtLogin: true,
}).partial();
export type SettingsChange = z.infer<typeof SettingsChange>;

/** The coding assistants the local reader knows by name. */
export const ReaderAgent = z.enum(['claude_code', 'codex', 'antigravity']);
export type ReaderAgent = z.infer<typeof ReaderAgent>;

/** Why a probe, reading or sweep of the local reader failed. The first five kinds mean the reader
 * cannot be used until it is probed again; the others concern one reading. */
export const ReaderErrorKind = z.enum([
  'no_reader', 'not_installed', 'refused_version', 'tools_not_off', 'not_json', 'half_output', 'timeout', 'failed', 'spawn',
]);
export type ReaderErrorKind = z.infer<typeof ReaderErrorKind>;

/** The error value of the reader's commands. */
export const ReaderError = z.object({ kind: ReaderErrorKind, message: z.string(), agent: ReaderAgent.nullable() });
export type ReaderErrorRecord = z.infer<typeof ReaderError>;

/** What a probe found of one assistant. */
export const AgentReport = z.object({
  agent: ReaderAgent,
  state: z.enum(['ready', 'not_installed', 'not_verified', 'refused_version', 'cannot_answer']),
  detail: z.string(),
});
export type AgentReport = z.infer<typeof AgentReport>;

/** The reply of "reader_probe": the assistant chosen to read, or why none was. */
export const ReaderStatus = z.discriminatedUnion('kind', [
  z.object({ kind: z.literal('ready'), agent: ReaderAgent, version: z.string(), agents: z.array(AgentReport) }),
  z.object({ kind: z.literal('none'), reason: z.string(), agents: z.array(AgentReport) }),
]);
export type ReaderStatus = z.infer<typeof ReaderStatus>;

/** What "reader_read" is asked to read: the text, the system prompt and the answer's JSON schema. */
export interface ReadRequest {
  text: string;
  instructions: string;
  schema: JsonObject;
}

/** The reply of "reader_read": the records the assistant answered. */
export const ReadResult = z.array(JsonObject);
export type ReadResult = z.infer<typeof ReadResult>;

/** The four AI coding tools the set-up knows, in the order it sets them up. */
export const SetupTool = z.enum(TOOL_ORDER);
export type SetupTool = z.infer<typeof SetupTool>;

/** One tool as "setup_find" found it. */
export const FoundTool = z.object({
  tool: SetupTool,
  name: z.string(),
  found: z.boolean(),
  folder: z.string().nullable(),
  command: z.string().nullable(),
  version: z.string().nullable(),
  verified: z.boolean(),
  sessions: count,
  problem: z.string().nullable(),
});
export type FoundTool = z.infer<typeof FoundTool>;

/** One project the recent sessions worked in; folders sharing a project key are one project. */
export const FoundProject = z.object({
  key: z.string(),
  label: z.string(),
  folder: z.string(),
  sessions: count,
  lastAt: time,
  tools: z.array(SetupTool),
});
export type FoundProject = z.infer<typeof FoundProject>;

/** The reply of "setup_find". */
export const Found = z.object({
  available: z.boolean(),
  reason: z.string().nullable(),
  computerName: z.string().nullable(),
  tools: z.array(FoundTool),
  projects: z.array(FoundProject),
});
export type Found = z.infer<typeof Found>;

/** One change a tool's set-up would make to one place. */
export const PlanEntry = z.object({
  kind: z.enum(['server', 'hooks', 'skills']),
  how: z.enum(['command', 'file', 'copy']),
  file: z.string(),
  command: z.string().nullable(),
  adds: z.string(),
  fileExists: z.boolean(),
  problem: z.string().nullable(),
  note: z.string().nullable(),
});
export type PlanEntry = z.infer<typeof PlanEntry>;

/** What setting one tool up would change ("setup_plan"). */
export const ToolPlan = z.object({
  tool: SetupTool,
  name: z.string(),
  verified: z.boolean(),
  alreadyConnected: z.boolean(),
  byHand: z.string().nullable(),
  sessionEnd: z.boolean(),
  entries: z.array(PlanEntry),
  problem: z.string().nullable(),
});
export type ToolPlan = z.infer<typeof ToolPlan>;

const ServerHow = z.enum(['command', 'file', 'already']);

/** What one "setup_apply_tool" did. */
export const ToolResult = z.object({
  tool: SetupTool,
  alreadyConnected: z.boolean(),
  server: ServerHow,
  hooks: z.boolean(),
  skills: z.array(z.string()),
  byHand: z.string().nullable(),
  verified: z.boolean(),
});
export type ToolResult = z.infer<typeof ToolResult>;

/** What "setup_undo_tool" took out, and what the person should know about it. */
export const UndoResult = z.object({ tool: SetupTool, notes: z.array(z.string()) });
export type UndoResult = z.infer<typeof UndoResult>;

/** A project left out of capture: its project key and its label. */
export const LeftOutProject = z.object({ key: z.string(), label: z.string() });
export type LeftOutProject = z.infer<typeof LeftOutProject>;

/** The reply of "setup_left_out": this computer's install id and the scope's left-out projects. */
export const LeftOutList = z.object({ installId: z.string(), projects: z.array(LeftOutProject) });
export type LeftOutList = z.infer<typeof LeftOutList>;

/** What the set-up of one tool put in place, as the set-up record keeps it. */
export const ToolRecord = z.object({
  account: z.string(),
  cortelId: z.string(),
  helper: z.string(),
  server: ServerHow,
  hooks: z.boolean(),
  skills: z.array(z.string()),
  skillHashes: z.record(z.string(), z.string()),
  /** Folders of the tool's that the set-up made, taken out again with the tool while empty. */
  madeFolders: z.array(z.string()),
});
export type ToolRecord = z.infer<typeof ToolRecord>;

/** One AI tool's set-up on this computer, as "setup_status" answers it for an account and cortel. */
export const ToolStatus = z.object({
  tool: SetupTool,
  name: z.string(),
  record: ToolRecord,
  keyStored: z.boolean(),
  /** Set up by another account or for another cortel: it waits for the person's agreement. */
  needsAgreement: z.boolean(),
});
export type ToolStatus = z.infer<typeof ToolStatus>;

/** The project of a folder ("session_project"): its project key and a label. */
export const SessionProject = z.object({ key: z.string(), label: z.string() });
export type SessionProject = z.infer<typeof SessionProject>;

/** An update installed on disk and announced ("update-ready", and the ready one of the state). */
export const ReadyUpdate = z.object({
  version: z.string(),
  notes: z.string().nullable(),
  /** The announcement answers a check the person asked for (or repeats one for it). */
  asked: z.boolean(),
  installed: z.boolean(),
});
export type ReadyUpdate = z.infer<typeof ReadyUpdate>;

/** The reply of "update_state". */
export const UpdateState = z.object({
  /** The running program's version. */
  version: z.string(),
  /** Whether this build updates itself at all. */
  enabled: z.boolean(),
  ready: ReadyUpdate.nullable(),
});
export type UpdateState = z.infer<typeof UpdateState>;

/** What a refused restart waits for: a meeting that is still being saved, or a running recording. */
export const UpdateWaits = z.enum(['saving', 'recording']);
export type UpdateWaits = z.infer<typeof UpdateWaits>;
