// Everything the loopback service remembers between requests, in memory. A reset starts over
// from the sample people and cortels.
import type * as r from '../../page/src/api/records';
import {
  type Cortel,
  type CortelContent,
  type Person,
  type Wire,
  emptyContent,
  sampleContent,
  sampleFlags,
  samplePeople,
} from './fixtures';
import { type Browser, type EarlyAccessRequest, sampleBrowsers } from './account';
import { type AgentOnboardingWorld, freshAgentOnboarding } from './agent-onboarding';
import type { ChecklistItem } from './getting-started';

/** What a test may change about how the service behaves (see the settings inspection route). */
export interface Settings {
  provider: 'local' | 'better-auth';
  flags: Wire<typeof r.SessionFlags>;
  /** "auto": one body up to a part, else parts; "known" when the bytes were sent before. */
  uploadMethod: 'auto' | 'put' | 'multipart' | 'known';
  partSize: number;
  /** Who the browser hand-off signs in (the first sample person when empty). */
  handoffEmail: string;
  /** How long a stopped recording takes to be "transcribed". */
  transcribeMs: number;
  /** How long storage holds each PUT before answering, so concurrency can be seen. */
  storageDelayMs: number;
  /** When above one, storage holds each PUT until this many are held together (or every part
   * of its upload not stored yet is), then answers them all after `storageDelayMs`: concurrency
   * seen however slowly the requests arrive. */
  storageGate: number;
  /** The stand-in connection kit waits for clicks ("by-hand"), or opens its popup by itself,
   * which tries a file: and a custom-scheme address and then answers. */
  kitAnswers: 'by-hand' | 'connect' | 'close' | 'error';
}

export interface SignedIn {
  personId: string;
  cortelId: string;
}

export interface RecordedRequest {
  origin: 'api' | 'storage' | 'ai-tool';
  at: string;
  method: string;
  path: string;
  route: string | null;
  query: Record<string, string>;
  headers: Record<string, string>;
  /** The JSON body, or for raw bytes their count and type. */
  body: unknown;
}

/** How a scripted event stream behaves (`ask`; `recordingEvents` reads `end` and `split`). */
export interface AskScript {
  deltas?: string[];
  end: 'done' | 'early' | 'error' | 'not-json';
  errorMessage: string;
  separator: 'lf' | 'crlf';
  /** Write every event in two pieces, with a pause between them. */
  split: boolean;
}

export interface Script {
  status: number;
  body?: unknown;
  text?: string;
  headers: Record<string, string>;
  delayMs: number;
  /** How long the route's own answer waits once its work is done. */
  holdMs: number;
  times: number;
  stream?: AskScript;
  /** The words `transcribeVoice` answers, instead of its usual sentence. */
  words?: string;
}

export interface HandOff {
  challenge: string;
  personId: string;
  expiresAt: number;
  used: boolean;
}

export interface Upload {
  id: string;
  kind: string;
  fileName: string;
  contentType: string;
  bytes: number;
  sha256?: string;
  method: 'put' | 'multipart';
  partSize: number;
  partCount: number;
  /** Signs the storage addresses of this upload, so only handed-out addresses are accepted. */
  secret: string;
  completedJobId?: string;
  projectId?: string;
  /** The watched-folder file this upload brings in, and whose it is. */
  captureFile?: { id: string; ownerId: string };
}

export interface StoredObject {
  bytes: Buffer;
  etag: string;
}

/** A whole file storage hands out again from a link (`linkOriginal`): a recording's audio, say. */
export interface StoredFile {
  bytes: Buffer;
  name: string;
  contentType: string;
}

export interface StorageFault {
  kind: 'status' | 'drop';
  status: number;
  /** Only a PUT of this part number meets the fault; any PUT when absent. */
  part?: number;
}

export interface RecordingState {
  recording: Wire<typeof r.Recording>;
  chunks: Map<number, number>;
  ownerId: string;
  cortelId: string;
  /** Told whenever the recording changes, for its event streams. */
  listeners: Set<() => void>;
  /** The live text the speech socket made of it, held in memory as the service holds it. */
  live: { lines: Wire<typeof r.TranscriptPiece>[]; complete: boolean; truncated: boolean } | null;
  /** What a test set of its meeting note, over what the service makes of it. */
  note?: Partial<Wire<typeof r.Meeting>>;
}

/** How the speech socket behaves for the next takes (`POST /__fake/speech`). */
export interface SpeechScript {
  /** "never": the socket opens but never says it is ready. */
  ready: 'at-once' | 'never';
  /** A partial line after every this much audio of a take, and a final line after twice it. */
  lineMs: number;
  /** Each entry closes one take, the next one opened, after this much audio of it. */
  drops: number[];
  /** Sent as an error message once a take has this much audio, then the socket stays open. */
  error: { afterMs: number; message: string } | null;
  /** What dictation hears, whatever the audio says. */
  words: string;
  /** "never": a dictation socket that is asked to end never closes by itself. */
  closes: 'on-end' | 'never';
}

/** One dictation connection, as a test reads it back. */
export interface DictationTake {
  language: string | null;
  mode: string | null;
  /** How many audio messages came, and their sizes in base64 characters. */
  audio: number[];
  ended: boolean;
  closed: 'page' | 'service' | null;
}

/** One connection of the speech socket, as a test reads it back. */
export interface SpeechTake {
  recordingId: string;
  first: boolean;
  rotation: boolean;
  /** The start time of every audio message, in order. */
  audio: number[];
  ended: boolean;
  closed: 'page' | 'service' | null;
}

export interface SpeechState {
  script: SpeechScript;
  /** Tickets handed out and not yet used, each good for one take for 30 s. */
  tickets: Map<string, { recordingId: string; first: boolean; rotation: boolean; expiresAt: number }>;
  takes: SpeechTake[];
  /** Dictation tickets handed out and not yet used, with when they stop being good. */
  dictationTickets: Map<string, number>;
  dictations: DictationTake[];
}

export const freshSpeech = (): SpeechState => ({
  script: { ready: 'at-once', lineMs: 1_000, drops: [], error: null, words: 'This is what you said.', closes: 'on-end' },
  tickets: new Map(),
  takes: [],
  dictationTickets: new Map(),
  dictations: [],
});

export interface JobState {
  job: Wire<typeof r.Job>;
}

/** A file or link being read, as `getIngestJob` answers it; it moves one step per read. */
export interface IngestState {
  job: Wire<typeof r.IngestJob>;
  cortelId: string;
}

/** An answer read aloud: the audio a test handed in, and the single-use addresses to it. */
export interface ReadAloudState {
  audio: Buffer | null;
  tickets: Map<string, number>;
}

export interface Email {
  id: string;
  to: string;
  subject: string;
  body: string;
  createdAt: string;
}

/** What the folder sync sent: uploads that name their capture file, renames and removals. */
export interface CaptureFiles {
  uploads: { fileName: string; mimeType: string; contentBase64: string; captureFile?: string; jobId: string }[];
  renamed: { file: string; name: string }[];
  removed: string[];
}

/** The coding sessions the desktop sent: every body as received, and how many turns of each
 * session (by tool and reference) the service holds. */
export interface CodingSessions {
  received: { route: 'captureSession' | 'saveSessionItems'; body: unknown }[];
  turns: Record<string, number>;
}

/** A coding tool's connection on one computer, as the desktop set-up made it: one key at a time,
 * good for the cortel it was made in. */
export interface DesktopToolKey {
  tool: string;
  computerId: string;
  computerName: string;
  connectionId: string;
  key: string;
  cortelId: string;
}

/** The desktop set-up of the AI coding tools: when it was agreed to, the tools' keys, and the
 * About you answers saved at its end. */
export interface DesktopSetup {
  agreedAt: string | null;
  keys: DesktopToolKey[];
  aboutYou: { whatYouDo: string; workingOn: string; howAiHelps: string } | null;
}

/** A capture source as the service keeps it: the record it answers, and the device that
 * registered it (a source is one per kind, key and computer). */
export interface KeptSource {
  source: Wire<typeof r.CaptureSource>;
  deviceId: string | null;
}

/** What the service keeps for each person apart: their automatic capture (sources and the pause
 * of all of them), the desktop set-up of their AI tools, and whether their sessions are saved. */
export interface PersonalState {
  captureSources: KeptSource[];
  /** The files of watched folders the service has heard of, by capture-file id: "coming" while
   * the upload that names it is not complete, "kept" once the file is in. */
  captureFiles: Map<string, 'coming' | 'kept'>;
  capturePause: { until: string | null; open: boolean };
  desktopSetup: DesktopSetup;
  sessionCapture: boolean;
  /** Home's "Getting started": the items the person did (more are read from what their cortel
   * holds), and whether they closed the list. */
  gettingStarted: { done: Set<ChecklistItem>; dismissed: boolean };
}

export interface World {
  apiUrl: string;
  storageUrl: string;
  /** The host of the AI tools' connection addresses (https on it), as the desktop build expects. */
  aiToolHost: string;
  /** The port the AI tool endpoint listens on, or null when it is not served. */
  aiToolPort: number | null;
  settings: Settings;
  /** A fixed clock for tests, or null for the real time. */
  clock: Date | null;
  people: Person[];
  cortels: Cortel[];
  content: Map<string, CortelContent>;
  tokens: Map<string, SignedIn>;
  /** Tokens whose next answer hands out a new token in their place. */
  rotating: Set<string>;
  signInCodes: Map<string, { code: string; expiresAt: number }>;
  outbox: Email[];
  handOffs: Map<string, HandOff>;
  /** Every question asked, newest first, with who asked it in which cortel. */
  asks: { id: string; question: string; found: boolean; at: string; personId: string; cortelId: string }[];
  /** Each person's own state, by person id (see `personal`). */
  personal: Map<string, PersonalState>;
  /** What AI tools read and saved, newest first; tests add entries. */
  activity: Wire<typeof r.ActivityEntry>[];
  /** Exports asked for; each moves on one step per read. */
  exports: Map<string, Wire<typeof r.Export>>;
  /** Where the person's browser extension is signed in. */
  browsers: Browser[];
  /** Requests to join, newest first, and who may answer them. */
  earlyAccess: EarlyAccessRequest[];
  captureFiles: CaptureFiles;
  codingSessions: CodingSessions;
  /** Setting up from an AI tool: the records, their events, links jobs and what a test scripted. */
  agentOnboarding: AgentOnboardingWorld;
  uploads: Map<string, Upload>;
  objects: Map<string, StoredObject>;
  /** Files by object id, for downloads from the storage origin. */
  files: Map<string, StoredFile>;
  storageFaults: StorageFault[];
  storageInFlight: number;
  storageMaxInFlight: number;
  /** The PUTs storage holds at its gate (settings.storageGate). */
  storageHeld: (() => void)[];
  jobs: Map<string, JobState>;
  ingests: Map<string, IngestState>;
  readAloud: ReadAloudState;
  recordings: Map<string, RecordingState>;
  /** Connection-window tokens handed out, with the app and cortel each is for. */
  connectSessions: Map<string, { app: string; cortelId: string }>;
  speech: SpeechState;
  scripts: Map<string, Script[]>;
  requests: RecordedRequest[];
  /** Requests for routes the service does not serve (or does not know). */
  missing: { method: string; path: string; route: string | null }[];
  /** Answers of the service's own that failed their shape: always a fault of the fixtures. */
  faults: { route: string; message: string }[];
}

export function freshWorld(apiUrl: string, storageUrl: string, aiToolHost = '127.0.0.1'): World {
  const { people, cortels } = samplePeople();
  return {
    apiUrl,
    storageUrl,
    aiToolHost,
    aiToolPort: null,
    settings: {
      provider: 'local',
      flags: { ...sampleFlags },
      uploadMethod: 'auto',
      partSize: 64 * 1024,
      handoffEmail: '',
      transcribeMs: 200,
      storageDelayMs: 0,
      storageGate: 0,
      kitAnswers: 'by-hand',
    },
    clock: null,
    people,
    cortels,
    content: new Map(),
    tokens: new Map(),
    rotating: new Set(),
    signInCodes: new Map(),
    outbox: [],
    handOffs: new Map(),
    asks: [],
    personal: new Map(),
    activity: [],
    exports: new Map(),
    browsers: sampleBrowsers(new Date()),
    earlyAccess: [],
    captureFiles: { uploads: [], renamed: [], removed: [] },
    codingSessions: { received: [], turns: {} },
    agentOnboarding: freshAgentOnboarding(),
    uploads: new Map(),
    objects: new Map(),
    files: new Map(),
    storageFaults: [],
    storageInFlight: 0,
    storageMaxInFlight: 0,
    storageHeld: [],
    jobs: new Map(),
    ingests: new Map(),
    readAloud: { audio: null, tickets: new Map() },
    recordings: new Map(),
    connectSessions: new Map(),
    speech: freshSpeech(),
    scripts: new Map(),
    requests: [],
    missing: [],
    faults: [],
  };
}

/** Starts over, keeping only the addresses the service listens on and hands out. */
export function resetWorld(world: World): void {
  Object.assign(world, { ...freshWorld(world.apiUrl, world.storageUrl, world.aiToolHost), aiToolPort: world.aiToolPort });
}

export function now(world: World): Date {
  return world.clock ? new Date(world.clock) : new Date();
}

/** The person's own state, made empty the first time it is asked for. */
export function personal(world: World, personId: string): PersonalState {
  let state = world.personal.get(personId);
  if (!state) {
    state = {
      captureSources: [],
      captureFiles: new Map(),
      capturePause: { until: null, open: false },
      desktopSetup: { agreedAt: null, keys: [], aboutYou: null },
      sessionCapture: false,
      gettingStarted: { done: new Set(), dismissed: false },
    };
    world.personal.set(personId, state);
  }
  return state;
}

export function personById(world: World, id: string): Person | undefined {
  return world.people.find((person) => person.id === id);
}

export function personByEmail(world: World, email: string): Person | undefined {
  const wanted = email.trim().toLowerCase();
  return world.people.find((person) => person.email.toLowerCase() === wanted);
}

export function cortelById(world: World, id: string): Cortel | undefined {
  return world.cortels.find((cortel) => cortel.id === id);
}

/** Adds a cortel that starts empty, as the service makes one for a new account or on request. */
export function addCortel(world: World, cortel: Cortel): void {
  world.cortels.push(cortel);
  world.content.set(cortel.id, emptyContent(cortel));
}

/** What a cortel holds; a sample cortel's is made from the samples the first time it is asked for. */
export function contentOf(world: World, cortelId: string): CortelContent {
  let content = world.content.get(cortelId);
  if (!content) {
    const cortel = cortelById(world, cortelId);
    const owner =
      world.people.find((person) =>
        person.memberships.some((m) => m.cortelId === cortelId && m.role === 'owner'),
      ) ?? world.people[0];
    if (!cortel || !owner) throw new Error(`No cortel ${cortelId}`);
    content = sampleContent(cortel, owner, now(world));
    world.content.set(cortelId, content);
  }
  return content;
}

/** What waits in To check: items, removed files and every item of a group (conflicts are apart). */
export function waitingCount(content: CortelContent): number {
  return content.review.length + content.removedFiles.length + content.groups.reduce((sum, group) => sum + group.items.length, 0);
}
