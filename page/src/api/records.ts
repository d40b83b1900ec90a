// The records the service's routes send and receive. Each is a schema and the type read from it,
// under one name, so a view never writes a record's type by hand.
import { TOOL_ORDER } from './ai-tools';
import {
  base64Text,
  date,
  dateTime,
  int,
  mapOf,
  trimmed,
  uuid,
  z,
} from './shapes';

// Words that several records share. Every list is complete: a word outside it fails the check.

export const MemoryKind = z.enum(['decision', 'fact', 'status', 'preference', 'lesson']);
export type MemoryKind = z.infer<typeof MemoryKind>;

export const PlanId = z.enum(['free', 'pro', 'team', 'business', 'enterprise']);
export const MemberRole = z.enum(['owner', 'admin', 'member']);
export const CortelKind = z.enum(['personal', 'company']);
export type CortelKind = z.infer<typeof CortelKind>;
export const Region = z.enum(['us', 'eu']);
export const SourceKind = z.enum([
  'document',
  'message',
  'file',
  'meeting',
  'ai_session',
  'web_page',
  'note',
  'chat_export',
]);
export const MeetingSurface = z.enum(['desktop', 'web_tab', 'upload', 'phone']);
export const MeetingStatus = z.enum([
  'recording',
  'uploading',
  'transcribing',
  'waiting_for_hours',
  'done',
  'failed',
]);
export const AreaVisibility = z.enum(['shared', 'group', 'private']);
export const AreaAccess = z.enum(['rw', 'r', 'off']);
export const CaptureState = z.enum(['on', 'paused', 'off']);
export const CodingTool = z.enum(TOOL_ORDER);
export const UploadKind = z.enum(['file', 'recording', 'chat_export', 'bookmarks', 'notes_zip']);
export type UploadKind = z.infer<typeof UploadKind>;
export const UploadProvider = z.enum(['chatgpt', 'claude', 'obsidian', 'notion', 'browser']);
export type UploadProvider = z.infer<typeof UploadProvider>;
export const ProfileLinkKind = z.enum(['website', 'github', 'linkedin', 'other']);
export type ProfileLinkKind = z.infer<typeof ProfileLinkKind>;
export const AboutYouPart = z.enum(['who', 'working', 'ai']);
export const AboutYouState = z.enum(['saved', 'drafted', 'to_check']);
export const OnboardingStop = z.enum(['look', 'bring_in', 'save', 'about_you']);
export const ProjectIcon = z.enum([
  'project',
  'book',
  'code',
  'globe',
  'building',
  'people',
  'calendar',
  'sparkle',
  'skill',
  'shield',
  'apps',
  'card',
]);

/** A computer's id: what the tool keys and session captures are filed under. */
export const computerId = z
  .string()
  .regex(/^[A-Za-z0-9_-]{8,128}$/, 'A computer id is 8 to 128 letters, digits, - or _');

// The session.

/** The feature switches the service turns on; all of them must be present. */
export const SessionFlags = z.object({
  company_edition: z.boolean(),
  ocr_llm_fallback: z.boolean(),
  content_r2: z.boolean(),
  open_signups: z.boolean(),
  agent_onboarding: z.boolean(),
  client_metadata_documents: z.boolean(),
  source_projects: z.boolean(),
  sync_child_jobs: z.boolean(),
  speech_callbacks: z.boolean(),
  folder_direct_uploads: z.boolean(),
  web_meeting_capture: z.boolean(),
  cortel_combined_view: z.boolean(),
  live_dictation: z.boolean(),
  live_meeting_transcript: z.boolean(),
  read_aloud: z.boolean(),
  desktop_pip: z.boolean(),
  paid_plans: z.boolean(),
  ask_passage_evidence: z.boolean(),
  pending_replacements: z.boolean(),
  microsoft_365: z.boolean(),
  chat_shell: z.boolean(),
});
export type SessionFlags = z.infer<typeof SessionFlags>;

export const PersonRef = z.object({
  id: uuid,
  name: z.string(),
  short: z.string(),
  initials: z.string(),
  color: z.string(),
});
export type PersonRef = z.infer<typeof PersonRef>;

export const CortelInfo = z.object({
  id: uuid,
  slug: z.string(),
  kind: CortelKind,
  name: z.string(),
  short: z.string(),
  label: z.string(),
  sub: z.string(),
  plan: PlanId,
  role: MemberRole,
  mcpUrl: z.string(),
});
export type CortelInfo = z.infer<typeof CortelInfo>;

export const Session = z.object({
  user: PersonRef.extend({ email: z.string(), writesCode: z.boolean() }),
  cortel: CortelInfo,
  cortels: z.array(CortelInfo),
  ownCortels: int,
  product: z.object({ name: z.string() }),
  now: dateTime,
  timeZone: z.string(),
  onboarded: z.boolean(),
  isAdmin: z.boolean(),
  flags: SessionFlags,
});
export type Session = z.infer<typeof Session>;

// Error bodies.

export const Ok = z.object({ ok: z.literal(true) });
export type Ok = z.infer<typeof Ok>;

/** The usual body of a refused call: an error word and a sentence for the person. */
export const RefusalBody = z.object({ error: z.string(), message: z.string() });
export type RefusalBody = z.infer<typeof RefusalBody>;

/** The body of status 400 for a request the service finds malformed. */
export const InvalidBody = z.object({
  error: z.literal('invalid'),
  issues: z.array(z.object({ path: z.array(z.union([z.string(), z.number()])) })),
});
export type InvalidBody = z.infer<typeof InvalidBody>;

// Shared records, each after the ones it is made of.

export const AreaRef = z.object({ id: uuid, slug: z.string(), name: z.string(), color: z.string() });
export type AreaRef = z.infer<typeof AreaRef>;

export const Area = AreaRef.extend({
  description: z.string(),
  visibility: AreaVisibility,
  counts: z.object({ memories: int, projects: int }),
  mine: z.boolean().default(false),
  writable: z.boolean().default(false),
});
export type Area = z.infer<typeof Area>;

export const ProjectRef = z.object({ id: uuid, slug: z.string(), name: z.string() });
export type ProjectRef = z.infer<typeof ProjectRef>;

export const ProjectSettings = z.object({
  markKind: z.enum(['cortel', 'icon']),
  markIcon: ProjectIcon.nullable(),
  instructions: z.string().max(2000),
  uses: z.enum(['project', 'everything']),
});
export type ProjectSettings = z.infer<typeof ProjectSettings>;

export const Project = ProjectRef.extend({
  area: AreaRef,
  status: z.string(),
  statusAt: dateTime.nullable(),
  health: z.enum(['good', 'risk']),
  progress: int.min(0).max(100),
  summary: z.string(),
  next: z.string(),
  lead: PersonRef,
  team: z.array(PersonRef),
  lastActivityAt: dateTime.nullable(),
  counts: z.object({ memories: int, toCheck: int }),
  settings: ProjectSettings,
  canChange: z.boolean(),
});
export type Project = z.infer<typeof Project>;

export const ItemLink = z.discriminatedUnion('kind', [
  z.object({ kind: z.literal('meeting'), recordingId: uuid, atMs: int.nullable() }),
  z.object({ kind: z.literal('document'), sourceId: uuid }),
  z.object({ kind: z.literal('project'), projectId: uuid }),
]);
export type ItemLink = z.infer<typeof ItemLink>;

export const SourceRef = z.object({
  id: uuid,
  app: z.string(),
  kind: SourceKind,
  title: z.string(),
  url: z.string().nullable(),
  author: z.string().nullable(),
  at: dateTime,
  openLabel: z.string(),
  link: ItemLink,
});
export type SourceRef = z.infer<typeof SourceRef>;

export const Memory = z.object({
  id: uuid,
  kind: MemoryKind,
  text: z.string(),
  state: z.enum(['active', 'pending_review', 'discarded']),
  provenance: z.enum(['user_stated', 'ai_inferred']),
  originLabel: z.string(),
  area: AreaRef,
  project: ProjectRef.nullable(),
  by: PersonRef,
  source: SourceRef,
  recordedAt: dateTime,
  validFrom: dateTime,
  validTo: dateTime.nullable(),
  replaces: uuid.nullable(),
  replacedBy: uuid.nullable(),
  dueAt: dateTime.nullable(),
  quote: z.string().nullable().optional(),
  canMove: z.boolean().default(false),
});
export type Memory = z.infer<typeof Memory>;

export const Citation = z.object({
  n: int,
  app: z.string(),
  label: z.string(),
  when: z.string(),
  who: z.string(),
  memoryId: uuid.nullable(),
  sourceId: uuid,
  link: ItemLink,
});
export type Citation = z.infer<typeof Citation>;

export const DocumentHit = z.object({
  sourceId: uuid,
  app: z.string(),
  title: z.string(),
  kind: SourceKind,
  url: z.string().nullable(),
  openLabel: z.string(),
  at: dateTime,
  memoryCount: int,
  area: AreaRef.optional(),
  canMove: z.boolean().default(false),
});
export type DocumentHit = z.infer<typeof DocumentHit>;

export const WindowInfo = z.object({
  app: trimmed(1, 200),
  title: z.string().max(500),
  url: z.string().max(2000).nullable().default(null),
});
export type WindowInfo = z.infer<typeof WindowInfo>;

export const WindowText = WindowInfo.extend({ text: trimmed(1, 20000) });
export type WindowText = z.infer<typeof WindowText>;

export const Answer = z.object({
  id: uuid,
  question: z.string(),
  kind: z.enum(['answer', 'chat', 'decline']).default('answer'),
  found: z.boolean(),
  answer: z.string(),
  citations: z.array(Citation),
  history: z.array(
    z.object({ date: z.string(), text: z.string(), source: z.string(), current: z.boolean() }),
  ),
  documents: z.array(DocumentHit),
  saved: z.array(Memory),
  nearMisses: z.array(Memory).default([]),
  project: ProjectRef.nullable(),
  limitReached: z.boolean(),
  window: WindowInfo.extend({ n: int.nullable() }).nullable().default(null),
  meeting: z.object({ n: int.nullable() }).optional(),
  logged: z.boolean().default(true),
  meetingContext: z.enum(['unavailable', 'partial']).optional(),
  askedAt: dateTime,
  conversationId: uuid.nullable().default(null),
  notKept: z.enum(['busy']).optional(),
});
export type Answer = z.infer<typeof Answer>;

export const AskEvent = z.discriminatedUnion('type', [
  z.object({ type: z.literal('delta'), text: z.string() }),
  z.object({ type: z.literal('done'), answer: Answer }),
  z.object({ type: z.literal('error'), message: z.string() }),
]);
export type AskEvent = z.infer<typeof AskEvent>;

export const Conversation = z.object({
  id: uuid,
  title: z.string().max(120),
  project: ProjectRef.nullable(),
  messageCount: int,
  createdAt: dateTime,
  updatedAt: dateTime,
});
export type Conversation = z.infer<typeof Conversation>;

export const ReviewItem = z.object({
  id: uuid,
  memory: Memory,
  reason: z.enum(['inferred', 'conflict', 'duplicate', 'external_source']),
  guessLabel: z.string(),
  why: z.string(),
  conflict: z.object({ text: z.string(), other: Memory }).nullable(),
  replaces: Memory.nullable(),
  createdAt: dateTime,
});
export type ReviewItem = z.infer<typeof ReviewItem>;

export const ReviewGroup = z.object({
  id: uuid,
  app: z.string(),
  title: z.string(),
  detail: z.string(),
  area: AreaRef,
  recordingId: uuid.nullable(),
  items: z.array(Memory),
  createdAt: dateTime,
});
export type ReviewGroup = z.infer<typeof ReviewGroup>;

export const ReviewResult = z.object({
  id: uuid,
  decision: z.enum(['keep', 'fix', 'remove', 'keep_all', 'resolve']),
  memories: z.array(Memory),
  remaining: int,
  removed: int.optional(),
});
export type ReviewResult = z.infer<typeof ReviewResult>;

export const ChangeEntry = z.object({
  kind: MemoryKind,
  area: AreaRef,
  text: z.string(),
  when: z.string(),
  app: z.string(),
  at: dateTime,
  link: ItemLink,
});
export type ChangeEntry = z.infer<typeof ChangeEntry>;

export const ComingUpEntry = z.object({
  text: z.string(),
  dueAt: dateTime,
  dueLabel: z.string(),
  project: ProjectRef.nullable(),
  memoryId: uuid.nullable(),
});
export type ComingUpEntry = z.infer<typeof ComingUpEntry>;

export const PickUpEntry = z.object({
  id: uuid,
  app: z.string(),
  sourceLabel: z.string(),
  title: z.string(),
  note: z.string(),
  project: ProjectRef.nullable(),
  sourceId: uuid.nullable(),
  at: dateTime,
});
export type PickUpEntry = z.infer<typeof PickUpEntry>;

export const StoredFile = z.object({
  objectId: uuid,
  name: z.string(),
  contentType: z.string(),
  bytes: int,
});
export type StoredFile = z.infer<typeof StoredFile>;

export const Meeting = z.object({
  recordingId: uuid,
  title: z.string(),
  startedAt: dateTime,
  length: z.string(),
  durationS: int,
  where: z.string(),
  surface: MeetingSurface,
  status: MeetingStatus,
  area: AreaRef,
  project: ProjectRef.nullable(),
  people: z.array(z.object({ name: z.string(), role: z.string() })),
  summary: z.string(),
  decisions: z.array(z.object({ text: z.string(), atMs: int.nullable(), memoryId: uuid.nullable() })),
  keyPoints: z.array(z.string()),
  actions: z.array(z.object({ text: z.string(), owner: z.string(), due: z.string() })),
  transcript: z.array(
    z.object({ speaker: z.string(), startMs: int, endMs: int, text: z.string() }),
  ),
  toCheckGroupId: uuid.nullable(),
  audioDeleteAt: dateTime.nullable(),
  audio: StoredFile.nullable().default(null),
  hoursUsed: z.string(),
  hoursUsedPercent: int.min(0).max(100).nullable(),
  mine: z.boolean().default(false),
  sourceId: uuid.optional(),
  canMove: z.boolean().default(false),
  lastPieceAt: dateTime.nullable().default(null),
  lastPieceAgoS: int.nullable().default(null),
});
export type Meeting = z.infer<typeof Meeting>;

export const Recording = z.object({
  id: uuid,
  title: z.string(),
  surface: MeetingSurface,
  status: MeetingStatus,
  startedAt: dateTime,
  durationS: int,
  chunksReceived: int,
  noticeSent: z.boolean(),
  project: ProjectRef.nullable(),
  message: z.string(),
  progress: z.string().default(''),
  /** The computer that opened it, when it said. */
  deviceId: z.string().nullable().optional(),
});
export type Recording = z.infer<typeof Recording>;

export const TranscriptPiece = z.object({
  startMs: int,
  endMs: int,
  text: z.string(),
  language: z.string().nullable(),
});
export type TranscriptPiece = z.infer<typeof TranscriptPiece>;

const partialText = z.object({
  event: z.literal('transcript.partial'),
  text: z.string(),
  language: z.string().nullable(),
});

export const LiveTextMessage = z.discriminatedUnion('event', [
  z.object({ event: z.literal('ready') }),
  partialText,
  TranscriptPiece.extend({ event: z.literal('transcript.final') }),
  z.object({ event: z.literal('error'), message: z.string() }),
]);
export type LiveTextMessage = z.infer<typeof LiveTextMessage>;

export const DictationMessage = z.discriminatedUnion('event', [
  z.object({ event: z.literal('ready') }),
  partialText,
  z.object({
    event: z.literal('transcript.final'),
    text: z.string(),
    language: z.string().nullable(),
  }),
  z.object({ event: z.literal('error'), message: z.string() }),
]);
export type DictationMessage = z.infer<typeof DictationMessage>;

export const IngestJob = z.object({
  id: uuid,
  status: z.enum(['queued', 'reading', 'done', 'failed']),
  app: z.string(),
  label: z.string(),
  message: z.string(),
  found: z.array(Memory),
  reviewGroupId: uuid.nullable(),
  sourceId: uuid.nullable(),
});
export type IngestJob = z.infer<typeof IngestJob>;

export const JobStatus = z.enum([
  'awaiting_upload',
  'queued',
  'processing',
  'waiting_for_hours',
  'done',
  'failed',
  'rejected',
  'expired',
  'cancelled',
]);
export type JobStatus = z.infer<typeof JobStatus>;

export const Job = z.object({
  id: uuid,
  status: JobStatus,
  sourceKind: z.enum([
    'file',
    'recording',
    'chat_export',
    'link',
    'connector',
    'connector_item',
    'import',
    'import_item',
  ]),
  app: z.string(),
  label: z.string(),
  stage: z.string().nullable(),
  progress: int.nullable(),
  message: z.string(),
  attempt: int,
  found: z.array(Memory),
  reviewGroupId: uuid.nullable(),
  sourceId: uuid.nullable(),
  recordingId: uuid.nullable(),
  createdAt: dateTime,
  finishedAt: dateTime.nullable(),
  imported: z
    .object({
      kind: z.enum(['bookmarks', 'notes']),
      folders: z.array(
        z.object({
          name: z.string(),
          items: int,
          reviewGroupId: uuid.nullable(),
          pagesRead: int,
        }),
      ),
      pagesRead: int,
      pagesMax: int,
    })
    .optional(),
});
export type Job = z.infer<typeof Job>;

export const PartUrl = z.object({ n: int.min(1), url: z.string() });
export type PartUrl = z.infer<typeof PartUrl>;

export const UploadPlan = z.discriminatedUnion('method', [
  z.object({
    uploadId: uuid,
    method: z.literal('put'),
    url: z.string(),
    headers: mapOf(z.string()),
  }),
  z.object({
    uploadId: uuid,
    method: z.literal('multipart'),
    partSize: int,
    partCount: int,
    parts: z.array(PartUrl),
  }),
  z.object({ uploadId: uuid, method: z.literal('known'), job: Job }),
]);
export type UploadPlan = z.infer<typeof UploadPlan>;

export const DonePart = z.object({ n: int.min(1), etag: z.string() });
export type DonePart = z.infer<typeof DonePart>;

export const UploadState = z.object({
  key: z.string(),
  name: z.string(),
  size: int,
  lastModified: z.number(),
  kind: UploadKind,
  areaId: z.string().optional(),
  projectId: z.string().optional(),
  title: z.string().optional(),
  provider: UploadProvider.optional(),
  uploadId: z.string(),
  partSize: int.min(1),
  partCount: int.min(1),
  done: z.array(DonePart),
  savedAt: z.number(),
});
export type UploadState = z.infer<typeof UploadState>;

export const SourceCounts = z.object({ sources: int, memories: int, toCheck: int });
export type SourceCounts = z.infer<typeof SourceCounts>;

export const Connector = z.object({
  id: uuid,
  app: z.string(),
  name: z.string(),
  status: z.enum(['ok', 'bad', 'off', 'syncing']),
  syncedAt: dateTime.nullable(),
  items: z.string(),
  note: z.string(),
  areas: z.array(z.object({ area: AreaRef, autoKeep: z.boolean() })),
  connectedBy: PersonRef.nullable(),
  counts: SourceCounts,
  lastSync: z
    .object({
      items: int,
      new: int,
      unchanged: int,
      kept: int,
      toCheck: int,
      skipped: int,
      failed: int.optional(),
      error: z.string().nullable(),
      at: dateTime,
    })
    .nullable(),
  paused: z.boolean().default(false),
});
export type Connector = z.infer<typeof Connector>;

export const CaptureSourceKind = z.enum([
  'folder',
  'obsidian',
  'codex',
  'claude_code',
  'cursor',
  'extension_site',
  'window_app',
  'antigravity',
  'connector',
]);

export const CaptureSource = z.object({
  id: uuid,
  kind: CaptureSourceKind,
  key: z.string(),
  label: z.string(),
  deviceName: z.string().nullable(),
  state: CaptureState,
  consentedAt: dateTime.nullable(),
  lastSavedAt: dateTime.nullable(),
});
export type CaptureSource = z.infer<typeof CaptureSource>;

export const AutoPages = z.object({
  used: int,
  limit: int.nullable(),
  left: int.nullable(),
  resetsAt: dateTime,
});
export type AutoPages = z.infer<typeof AutoPages>;

export const CaptureStatus = z.object({
  state: CaptureState,
  pausedUntil: dateTime.nullable(),
  pausedOpen: z.boolean(),
  serverNow: dateTime,
  sources: z.array(CaptureSource),
  autoPages: AutoPages,
});
export type CaptureStatus = z.infer<typeof CaptureStatus>;

export const Connection = z.object({
  id: uuid,
  app: z.string(),
  name: z.string(),
  status: z.enum(['ok', 'off', 'revoked']),
  users: z.array(PersonRef),
  connectedAt: dateTime.nullable(),
  lastUsedAt: dateTime.nullable(),
  reads: int,
  saves: int,
  sendAllToReview: z.boolean(),
  areas: z.array(z.object({ area: AreaRef, access: AreaAccess })),
});
export type Connection = z.infer<typeof Connection>;

export const BookSection = z.object({
  id: uuid,
  slug: z.string(),
  title: z.string(),
  body: z.string(),
  editedLabel: z.string(),
  editedAt: dateTime,
  version: int,
  guessed: z.boolean(),
});
export type BookSection = z.infer<typeof BookSection>;

export const Skill = z.object({
  id: uuid,
  slug: z.string(),
  name: z.string(),
  area: AreaRef,
  description: z.string(),
  body: z.string(),
  version: int,
  uses: int,
  lastUsedAt: dateTime.nullable(),
  by: PersonRef,
  approved: z.boolean(),
  agents: z.array(z.string()),
  stale: z.boolean(),
});
export type Skill = z.infer<typeof Skill>;

export const Routine = z.object({
  id: uuid,
  slug: z.string(),
  kind: z.string(),
  name: z.string(),
  description: z.string(),
  type: z.enum(['active', 'passive']),
  when: z.string(),
  schedule: z.string(),
  enabled: z.boolean(),
  status: z.enum(['ok', 'warn', 'failed']),
  note: z.string().nullable(),
  costLabel: z.string(),
  lastRunAt: dateTime.nullable(),
  nextRunAt: dateTime.nullable(),
  runsWeek: z.array(int).length(7),
});
export type Routine = z.infer<typeof Routine>;

export const RoutineRun = z.object({
  id: uuid,
  startedAt: dateTime,
  status: z.enum(['ok', 'warn', 'failed', 'running']),
  note: z.string().nullable(),
  tokensIn: int,
  tokensOut: int,
  costUsd: z.number(),
});
export type RoutineRun = z.infer<typeof RoutineRun>;

export const ActivityEntry = z.object({
  at: dateTime,
  app: z.string(),
  person: PersonRef,
  action: z.string(),
  query: z.string(),
  result: z.string(),
});
export type ActivityEntry = z.infer<typeof ActivityEntry>;

export const Member = PersonRef.extend({
  email: z.string(),
  role: MemberRole,
  title: z.string(),
  lastSeenAt: dateTime.nullable(),
});
export type Member = z.infer<typeof Member>;

export const SignInSettings = z.object({
  options: z.array(
    z.object({
      key: z.enum(['google', 'microsoft', 'two_step', 'saml', 'scim', 'region']),
      title: z.string(),
      description: z.string(),
      on: z.boolean(),
      status: z.enum(['off', 'setting_up', 'on']),
      locked: z.boolean(),
      needsPlan: PlanId.nullable(),
      available: z.boolean().default(true),
    }),
  ),
  domain: z.string().nullable(),
  region: Region,
  portalUrl: z.string().nullable(),
});
export type SignInSettings = z.infer<typeof SignInSettings>;

export const MapNode = z.object({
  id: z.string(),
  kind: z.enum([
    'you',
    'area',
    'project',
    'memory',
    'source',
    'skill',
    'routine',
    'connection',
    'connector',
  ]),
  label: z.string(),
  area: z.string().nullable(),
  memoryKind: MemoryKind.nullable(),
  app: z.string().nullable(),
  x: z.number(),
  y: z.number(),
  z: z.number(),
  size: z.number(),
  changedAt: dateTime.nullable(),
  cluster: z.string().nullable(),
});
export type MapNode = z.infer<typeof MapNode>;

export const AreaCounts = z.object({ memories: int, sources: int, area: AreaRef });
export type AreaCounts = z.infer<typeof AreaCounts>;

export const DeleteResult = z.object({
  deleted: z.object({ memories: int, sources: int, projects: int, areas: int }),
  message: z.string(),
});
export type DeleteResult = z.infer<typeof DeleteResult>;

export const TimeWindow = z.object({
  window: z.enum(['hour', 'day', 'range', 'all']),
  from: dateTime.optional(),
  to: dateTime.optional(),
});
export type TimeWindow = z.infer<typeof TimeWindow>;

export const Export = z.object({
  id: uuid,
  scope: z.enum(['cortel', 'area']),
  area: AreaRef.nullable(),
  status: z.enum(['queued', 'running', 'done', 'failed']),
  url: z.string().nullable(),
  createdAt: dateTime,
});
export type Export = z.infer<typeof Export>;

export const EarlyAccessResult = z.object({ email: z.string(), emailed: z.boolean() });
export type EarlyAccessResult = z.infer<typeof EarlyAccessResult>;

export const Checkout = z.object({
  id: uuid,
  item: z.enum(['pro', 'team', 'business', 'asks_pack', 'hours_pack']),
  amountUsd: z.number(),
  status: z.enum(['pending', 'paid']),
  url: z.string(),
});
export type Checkout = z.infer<typeof Checkout>;

export const AgentClient = z.object({ key: z.string(), name: z.string() });
export type AgentClient = z.infer<typeof AgentClient>;

export const ProposedProject = z.object({
  name: z.string(),
  summary: z.string(),
  status: z.string(),
  lastActive: z.string().nullable(),
  source: z.string(),
});
export type ProposedProject = z.infer<typeof ProposedProject>;

export const ProfileLink = z.object({ kind: ProfileLinkKind, url: trimmed(1, 500) });
export type ProfileLink = z.infer<typeof ProfileLink>;

export const PickedItem = z.object({
  id: z.string(),
  text: z.string(),
  source: z.object({
    kind: ProfileLinkKind,
    url: z.string(),
    title: z.string(),
    quote: z.string().max(200),
  }),
});
export type PickedItem = z.infer<typeof PickedItem>;

export const LinksReading = z.object({
  status: z.enum(['reading', 'ready', 'failed']),
  sources: z.array(
    z.object({
      kind: ProfileLinkKind,
      url: z.string(),
      status: z.enum(['ok', 'blocked', 'failed', 'needs_pdf']),
      title: z.string().optional(),
    }),
  ),
  pickedUp: z
    .object({
      about: z.array(PickedItem),
      projects: z.array(PickedItem.extend({ name: z.string(), status: z.string() })),
      tools: z.array(PickedItem.extend({ name: z.string() })),
      people: z.array(PickedItem),
      items: z.array(PickedItem.extend({ kind: MemoryKind, project: z.string().nullable() })),
    })
    .nullable(),
});
export type LinksReading = z.infer<typeof LinksReading>;

export const OnboardingDraft = z.object({
  step: z.string().max(40),
  work: z.string().max(2000).optional(),
  style: z.string().max(2000).optional(),
  tool: z.string().max(100).optional(),
  links: z.array(ProfileLink).max(6).optional(),
  jobId: uuid.nullable().optional(),
});
export type OnboardingDraft = z.infer<typeof OnboardingDraft>;

export const FirstAnswer = z.object({
  question: z.string(),
  status: z.enum(['preparing', 'ready', 'failed']),
  answer: Answer.nullable(),
  afterEventId: int.optional(),
});
export type FirstAnswer = z.infer<typeof FirstAnswer>;

export const Checklist = z.object({
  items: z.array(
    z.object({
      id: z.enum(['links', 'ai_tool', 'ask', 'app', 'to_check']),
      done: z.boolean(),
    }),
  ),
  dismissed: z.boolean(),
});
export type Checklist = z.infer<typeof Checklist>;

export const OnboardingItem = z.object({
  id: uuid,
  kind: MemoryKind,
  text: z.string(),
  state: z.enum(['saved', 'to_check']),
});
export type OnboardingItem = z.infer<typeof OnboardingItem>;

export const AgentOnboarding = z.object({
  id: uuid,
  code: z.string(),
  status: z.enum(['waiting', 'connected', 'reading', 'choosing', 'saving', 'done', 'failed']),
  failure: z.string().nullable(),
  client: AgentClient.nullable(),
  prompt: z.string(),
  proposed: z.array(ProposedProject),
  chosen: z.array(z.string()).nullable(),
  counts: z.object({ saved: int, toCheck: int, skipped: int, projects: int }),
  added: z.array(z.object({ project: ProjectRef.nullable(), items: z.array(OnboardingItem) })),
  fromLinks: z.array(OnboardingItem),
  aboutYou: z.array(z.object({ section: AboutYouPart, state: AboutYouState })),
  asked: z
    .object({
      stop: OnboardingStop,
      question: z.string(),
      projects: z.array(z.string()),
      at: dateTime,
    })
    .nullable(),
  reviewGroupId: uuid.nullable(),
  lastEventId: int,
  draft: OnboardingDraft.nullable().optional(),
  firstAnswer: FirstAnswer.nullable().optional(),
  createdAt: dateTime,
  updatedAt: dateTime,
  expiresAt: dateTime,
  connectedAt: dateTime.nullable(),
  finishedAt: dateTime.nullable(),
});
export type AgentOnboarding = z.infer<typeof AgentOnboarding>;

const onboardingEvent = z.object({ id: int, at: dateTime });

export const AgentOnboardingEvent = z.discriminatedUnion('type', [
  onboardingEvent.extend({ type: z.literal('connected'), client: AgentClient }),
  onboardingEvent.extend({ type: z.literal('reading') }),
  onboardingEvent.extend({ type: z.literal('proposed'), projects: z.array(ProposedProject) }),
  onboardingEvent.extend({ type: z.literal('chosen'), projects: z.array(z.string()) }),
  onboardingEvent.extend({
    type: z.literal('asked'),
    stop: OnboardingStop,
    question: z.string(),
    projects: z.array(z.string()),
  }),
  onboardingEvent.extend({ type: z.literal('saving') }),
  onboardingEvent.extend({
    type: z.literal('project'),
    projectId: uuid,
    name: z.string(),
    area: z.string(),
    created: z.boolean(),
  }),
  onboardingEvent.extend({
    type: z.literal('item'),
    memoryId: uuid,
    kind: MemoryKind,
    text: z.string(),
    project: z.string().nullable(),
    state: z.enum(['saved', 'to_check']),
  }),
  onboardingEvent.extend({ type: z.literal('about_you'), section: AboutYouPart, state: AboutYouState }),
  onboardingEvent.extend({ type: z.literal('skipped'), reason: z.string() }),
  onboardingEvent.extend({
    type: z.literal('done'),
    saved: int,
    toCheck: int,
    skipped: int,
    projects: int,
  }),
  onboardingEvent.extend({ type: z.literal('failed'), reason: z.string() }),
]);
export type AgentOnboardingEvent = z.infer<typeof AgentOnboardingEvent>;

/** A due date as the reader writes it: the form first, then whether such a day exists. */
const dueDate = z
  .string()
  .regex(/^\d{4}-\d{2}-\d{2}$/, 'A due date is YYYY-MM-DD')
  .refine((text) => date.safeParse(text).success, 'No such date');

export const SessionItem = z.strictObject({
  kind: MemoryKind,
  text: trimmed(1, 1000),
  entities: z.array(trimmed(1, 200)).max(50),
  due: dueDate.nullable(),
  due_precision: z.enum(['day', 'week', 'month']).nullable(),
  at: z
    .string()
    .regex(/^(\d{1,3}:)?\d{1,2}:\d{2}$/, 'A transcript time is mm:ss or h:mm:ss')
    .nullable(),
  quote: z.string().max(4000),
  action: z.literal('add').default('add'),
  of: z.null().default(null),
  contradicts: z.literal(false).default(false),
  links: z.array(z.never()).default([]),
});
export type SessionItem = z.infer<typeof SessionItem>;

export const SessionItemsResult = z.object({
  saved: int,
  toCheck: int,
  message: z.string(),
  items: z
    .array(
      z.object({
        run: z.enum(['stated', 'guessed']),
        index: int,
        state: z.enum(['saved', 'to_check', 'already_saved', 'not_saved']),
        memoryId: uuid.nullable(),
        noProject: z.enum(['project_gone', 'project_not_writable']).nullable().optional(),
      }),
    )
    .optional(),
  history: z.boolean().optional(),
  project: z.object({ id: uuid, name: z.string() }).nullable().optional(),
  turnsTaken: int.optional(),
  stopped: z.enum(['memory_limit', 'history_limit']).nullable().optional(),
});
export type SessionItemsResult = z.infer<typeof SessionItemsResult>;

export const TurnRange = z
  .object({ from: int.min(0), to: int.min(0) })
  .refine((turns) => turns.from <= turns.to, 'turns.from is after turns.to');
export type TurnRange = z.infer<typeof TurnRange>;

export const ProjectLabel = z.object({
  key: z
    .string()
    .regex(/^[0-9a-f]{64}$/, 'A project key is a SHA-256 in hex, not a path or a name'),
  label: z.string().max(1000),
});
export type ProjectLabel = z.infer<typeof ProjectLabel>;

export const FileContent = z.object({
  fileName: z.string(),
  mimeType: z.string(),
  contentBase64: z.string(),
});
export type FileContent = z.infer<typeof FileContent>;

export const WaitingIds = z.object({ waiting: z.array(uuid) });
export type WaitingIds = z.infer<typeof WaitingIds>;

export const Computer = z.object({
  id: computerId,
  name: trimmed(1, 80).refine(
    (name) => !/[\p{Cc}\p{Cf}]/u.test(name),
    'A computer name has no control or format characters',
  ),
});
export type Computer = z.infer<typeof Computer>;

export const PreviewLink = z.object({ url: z.string(), expiresAt: dateTime });
export type PreviewLink = z.infer<typeof PreviewLink>;

// The two live sockets (dictation and a meeting's live text). Every message is one JSON text.

/** A socket audio message holds at most this much base64 text. */
const socketAudio = base64Text(21336);

/** The page's first message on either socket. */
export const SocketHello = z.object({
  ticket: z.string(),
  language: z
    .enum([
      'auto',
      'en-IN',
      'hi-IN',
      'bn-IN',
      'gu-IN',
      'kn-IN',
      'ml-IN',
      'mr-IN',
      'or-IN',
      'pa-IN',
      'ta-IN',
      'te-IN',
      'ur-IN',
    ])
    .default('auto'),
  mode: z.enum(['transcribe', 'translit', 'codemix', 'translate']).default('transcribe'),
});
export type SocketHello = z.infer<typeof SocketHello>;

const socketEnd = z.object({ event: z.literal('end') });

export const DictationInput = z.discriminatedUnion('event', [
  z.object({ event: z.literal('audio_input'), audio: socketAudio }),
  socketEnd,
]);
export type DictationInput = z.infer<typeof DictationInput>;

/** Live text covers the first four hours of a meeting. */
export const LIVE_TEXT_LIMIT_MS = 14_400_000;

export const MeetingTextInput = z.discriminatedUnion('event', [
  z.object({
    event: z.literal('audio_input'),
    audio: socketAudio,
    startMs: int.min(0).max(LIVE_TEXT_LIMIT_MS),
  }),
  socketEnd,
]);
export type MeetingTextInput = z.infer<typeof MeetingTextInput>;

// Further constants of the service's contract.

export const HOUR_MS = 3_600_000;

/** A socket message that is not JSON text fails with this. */
export const NOT_JSON = 'Not JSON';

/** The failure message of a recording without sound; the recording views recognise it. */
export const NO_SOUND_MESSAGE =
  'This recording has no sound, so there are no notes. Record it again with Share tab audio on.';

/** Shown while a meeting's live socket reconnects. */
export const LIVE_TEXT_RETRYING = 'Live text paused, retrying';

/** The sign-in error for the error word "invite_only", followed by a link to ask for early access. */
export const INVITE_ONLY = 'Quillon is invite-only for now';

/** What an import may do with an item it already has. */
export const IMPORT_CHOICES = ['add', 'replace', 'merge', 'skip'] as const;

/** How one saved instruction relates to another. */
export const INSTRUCTION_RELATIONS = ['extends', 'derives'] as const;
