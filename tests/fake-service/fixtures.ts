// Small, valid sample records of a cortel: what the signed-in window loads at start and what the
// other answers are built from. Ids are derived from names, so the same cortel always holds the
// same things and a test can name them.
import { createHash } from 'node:crypto';
import type * as r from '../../page/src/api/records';
import type { Routes } from '../../page/src/api/routes';
import type { z } from '../../page/src/api/shapes';
import { appOf } from '../../page/src/api/catalogue';
import { type AccountContent, emptyAccount, sampleAccount } from './account';

/** A record as the service may send it: defaults may be left out, the client fills them. */
export type Wire<T extends z.ZodType> = z.input<T>;

/** The service's two sample cortels have fixed ids (the ask box knows them). */
export const SAMPLE_CORTELS = {
  personal: '4183d618-59ed-5a30-ad50-c43d29e96ae0',
  company: 'ab8ba5b0-9b82-5ed1-97c8-673e180f06f7',
} as const;

/** A uuid made from names: the same names always give the same id. */
/** The colours an area can have: each is the name of one of the page's theme variables. */
const AREA_COLOURS = ['--a-product', '--a-clients', '--a-growth', '--a-company'] as const;

/** The colour of the area made after `n` others. */
export function areaColour(n: number): string {
  return AREA_COLOURS[n % AREA_COLOURS.length] ?? AREA_COLOURS[0];
}

export function stableId(...names: string[]): string {
  const hex = createHash('sha256').update(names.join('/')).digest('hex');
  const variant = ((parseInt(hex.charAt(16), 16) & 0x3) | 0x8).toString(16);
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-5${hex.slice(13, 16)}-${variant}${hex.slice(17, 20)}-${hex.slice(20, 32)}`;
}

export function iso(time: Date): string {
  return time.toISOString();
}

export interface Person {
  id: string;
  name: string;
  email: string;
  color: string;
  writesCode: boolean;
  onboarded: boolean;
  isAdmin: boolean;
  timeZone: string;
  /** The cortels this person may switch to, with the person's role in each. */
  memberships: { cortelId: string; role: 'owner' | 'admin' | 'member' }[];
}

export interface Cortel {
  id: string;
  slug: string;
  kind: 'personal' | 'company';
  name: string;
  plan: 'free' | 'pro' | 'team' | 'business' | 'enterprise';
}

export function initialsOf(name: string): string {
  const words = name.split(/\s+/).filter(Boolean);
  return words
    .slice(0, 2)
    .map((word) => word.charAt(0).toUpperCase())
    .join('');
}

export function personRef(person: Person): Wire<typeof r.PersonRef> {
  return {
    id: person.id,
    name: person.name,
    short: person.name.split(/\s+/)[0] ?? person.name,
    initials: initialsOf(person.name),
    color: person.color,
  };
}

export function cortelInfo(
  cortel: Cortel,
  role: Person['memberships'][number]['role'],
  mcpBase: string,
): Wire<typeof r.CortelInfo> {
  return {
    id: cortel.id,
    slug: cortel.slug,
    kind: cortel.kind,
    name: cortel.name,
    short: cortel.name.split(/\s+/)[0] ?? cortel.name,
    label: cortel.kind === 'personal' ? 'Personal' : cortel.name,
    sub: cortel.kind === 'personal' ? 'Just you' : 'Company',
    plan: cortel.plan,
    role,
    mcpUrl: `${mcpBase}/mcp/${cortel.slug}`,
  };
}

/** Everything one cortel holds that the start-up routes show. */
type Review = Wire<Routes['listReview']['response']>;

export interface CortelContent {
  areas: Wire<typeof r.Area>[];
  projects: Wire<typeof r.Project>[];
  memories: Wire<typeof r.Memory>[];
  review: Wire<typeof r.ReviewItem>[];
  groups: Wire<typeof r.ReviewGroup>[];
  connectors: Wire<typeof r.Connector>[];
  connections: Wire<typeof r.Connection>[];
  conflicts: NonNullable<Review['conflicts']>;
  removedFiles: NonNullable<Review['removedFiles']>;
  pickUp: Wire<typeof r.PickUpEntry>[];
  comingUp: Wire<typeof r.ComingUpEntry>[];
  /** The original file of a source, by the source's id. */
  originals: Record<string, Wire<typeof r.StoredFile>>;
  /** What the service keeps about the cortel's people and settings. */
  account: AccountContent;
  /** What each source (a connected app's id, or file, web, export, import) brought in, newest first. */
  sourceItems: Record<string, SourceItem[]>;
  /** The kept chats, newest change first, each with its kept turns. */
  conversations: KeptChat[];
  /** The week's figures home shows beside what is counted from the lists above. */
  figures: Figures;
}

/** The figures of `getToday`'s stats that are not counted from what the cortel holds. */
export interface Figures {
  readsWeek: number;
  grewToday: number;
  keptToday: number;
  health: number;
  repeats: number;
  oldFacts: number;
}

/** A kept chat as the service stores it: the record and its turns, oldest first. */
export interface KeptChat {
  conversation: Wire<typeof r.Conversation>;
  messages: {
    id: string;
    question: string;
    answer: Wire<typeof r.Answer> | null;
    withheld: boolean;
    withheldBecause: 'removed' | 'no_access' | null;
    at: string;
  }[];
}

export type SourceItem = Wire<Routes['listSourceItems']['response']>['items'][number];

const TOOL_NAMES: Record<string, string> = { claude_code: 'Claude Code', codex: 'Codex', cursor: 'Cursor', antigravity: 'Antigravity' };

/** How an AI coding tool is named to the person, by its tool word. */
export function toolName(tool: string): string {
  return TOOL_NAMES[tool] ?? tool;
}

const TOOL_APPS: Record<string, string> = { claude_code: 'cc', codex: 'codex', cursor: 'cursor' };

/** The app word the cortel's connections and activity name an AI coding tool by. */
export function toolApp(tool: string): string {
  return TOOL_APPS[tool] ?? tool;
}

/** An app the cortel offers and nobody has connected yet. */
export function notConnected(id: string, app: string): Wire<typeof r.Connector> {
  return {
    id, app, name: appOf(app).name, status: 'off', syncedAt: null, items: '', note: '', areas: [], connectedBy: null,
    counts: { sources: 0, memories: 0, toCheck: 0 }, lastSync: null,
  };
}

export function sampleContent(cortel: Cortel, owner: Person, now: Date): CortelContent {
  const id = (name: string) => stableId(cortel.id, name);
  const at = iso(new Date(now.getTime() - 3_600_000));
  const by = personRef(owner);
  const work = { id: id('area/work'), slug: 'work', name: 'Work', color: areaColour(0) };
  const home = { id: id('area/home'), slug: 'home', name: 'Home', color: areaColour(1) };
  const areas = [work, home].map((area) => ({
    ...area,
    description: `What belongs to ${area.name.toLowerCase()}.`,
    visibility: 'private' as const,
    counts: { memories: area === work ? 3 : 1, projects: area === work ? 1 : 0 },
    mine: true,
    writable: true,
  }));
  const launch = { id: id('project/launch'), slug: 'launch', name: 'Spring launch' };
  const projects = [
    {
      ...launch,
      area: work,
      status: 'On track for the April release',
      statusAt: at,
      health: 'good' as const,
      progress: 40,
      summary: 'The spring release of the planning app.',
      next: 'Freeze the feature list',
      lead: by,
      team: [by],
      lastActivityAt: at,
      counts: { memories: 3, toCheck: 1 },
      settings: {
        markKind: 'cortel' as const,
        markIcon: null,
        instructions: '',
        uses: 'project' as const,
      },
      canChange: true,
    },
  ];
  const note = (name: string, text: string, kind: Wire<typeof r.Memory>['kind'], area = work) =>
    typedNote({
      id: id(`memory/${name}`),
      sourceId: id(`source/${name}`),
      text,
      kind,
      area,
      project: area === work ? launch : null,
      by: owner,
      at,
    });
  const memories = [
    note('freeze', 'The feature list freezes on 14 March.', 'decision'),
    note('pricing', 'Pricing stays at the current tiers for the launch.', 'status'),
    note('reviews', 'Design reviews happen on Thursdays.', 'fact'),
    note('tea', 'Prefers green tea in the afternoon.', 'preference', home),
  ];
  const guess = { ...note('guess', 'The launch party is at the harbour office.', 'fact') };
  const review = [
    {
      id: id('review/guess'),
      memory: { ...guess, state: 'pending_review' as const, provenance: 'ai_inferred' as const },
      reason: 'inferred' as const,
      guessLabel: 'Guessed from a chat',
      why: 'Mentioned once in a chat, never confirmed.',
      conflict: null,
      replaces: null,
      createdAt: at,
    },
  ];
  const groupItem = note('group-item', 'The beta runs for two weeks.', 'fact');
  const groups = [
    {
      id: id('group/import'),
      app: 'file',
      title: 'Beta plan.pdf',
      detail: '1 item from a file you added',
      area: work,
      recordingId: null,
      items: [{ ...groupItem, state: 'pending_review' as const }],
      createdAt: at,
    },
  ];
  const counts = { sources: 1, memories: 2, toCheck: 0 };
  const connectors = [
    {
      id: id('connector/drive'),
      app: 'drive',
      name: 'Google Drive',
      status: 'ok' as const,
      syncedAt: at,
      items: '12 files',
      note: '',
      areas: [{ area: work, autoKeep: false }],
      connectedBy: by,
      counts,
      lastSync: null,
    },
    ...['notion', 'slack'].map((app) => notConnected(id(`connector/${app}`), app)),
  ];
  const connections = [
    {
      id: id('connection/claude-code'),
      app: 'cc',
      name: 'Claude Code',
      status: 'ok' as const,
      users: [by],
      connectedAt: at,
      lastUsedAt: at,
      reads: 4,
      saves: 1,
      sendAllToReview: false,
      areas: [{ area: work, access: 'rw' as const }],
    },
  ];
  return {
    areas,
    projects,
    memories,
    review,
    groups,
    connectors,
    connections,
    conflicts: [],
    removedFiles: [],
    pickUp: [],
    comingUp: [],
    originals: {},
    account: sampleAccount(cortel, owner, now, work),
    conversations: [],
    figures: { readsWeek: 4, grewToday: 1, keptToday: 0, health: 90, repeats: 0, oldFacts: 0 },
    sourceItems: {
      drive: [
        {
          id: id('drive/forecast'),
          app: 'drive',
          kind: 'document' as const,
          title: 'Q3 forecast',
          url: 'https://docs.example.com/forecast',
          author: by.name,
          at,
          openLabel: 'Open in Google Drive',
          link: { kind: 'document' as const, sourceId: id('drive/forecast') },
          kept: 2,
          toCheck: 0,
          preview: null,
          area: work,
          canMove: true,
        },
      ],
    },
  };
}

/** The areas a new cortel starts with: a person's own cortel has Work and Personal; a company's
 * has its maker's private area, and the first run adds the shared ones. */
function startingAreas(cortel: Cortel): Wire<typeof r.Area>[] {
  const names = cortel.kind === 'personal' ? ['Work', 'Personal'] : ['Private'];
  return names.map((name, n) => ({
    id: stableId(cortel.id, `area/${name.toLowerCase()}`),
    slug: name.toLowerCase(),
    name,
    color: areaColour(n),
    description: `What belongs to ${name.toLowerCase()}.`,
    visibility: 'private' as const,
    counts: { memories: 0, projects: 0 },
    mine: true,
    writable: true,
  }));
}

/** What a cortel made by a new account or by "Add a cortel" holds: nothing saved, nothing to
 * check, no AI tool connected and the apps it offers not connected yet. */
export function emptyContent(cortel: Cortel): CortelContent {
  return {
    areas: startingAreas(cortel),
    projects: [],
    memories: [],
    review: [],
    groups: [],
    connectors: ['drive', 'notion', 'slack'].map((app) => notConnected(stableId(cortel.id, `connector/${app}`), app)),
    connections: [],
    conflicts: [],
    removedFiles: [],
    pickUp: [],
    comingUp: [],
    originals: {},
    account: emptyAccount(cortel),
    sourceItems: {},
    conversations: [],
    figures: { readsWeek: 0, grewToday: 0, keptToday: 0, health: 0, repeats: 0, oldFacts: 0 },
  };
}

/** A note the person typed, as a saved memory with its source. */
export function typedNote(note: {
  id: string;
  sourceId: string;
  text: string;
  kind: Wire<typeof r.Memory>['kind'];
  area: Wire<typeof r.AreaRef>;
  project: Wire<typeof r.ProjectRef> | null;
  by: Person;
  at: string;
}): Wire<typeof r.Memory> {
  const { sourceId, at } = note;
  return {
    id: note.id,
    kind: note.kind,
    text: note.text,
    state: 'active',
    provenance: 'user_stated',
    originLabel: 'Typed note',
    area: note.area,
    project: note.project,
    by: personRef(note.by),
    source: {
      id: sourceId,
      app: 'app',
      kind: 'note',
      title: note.text.slice(0, 40),
      url: null,
      author: note.by.name,
      at,
      openLabel: 'Open note',
      link: { kind: 'document', sourceId },
    },
    recordedAt: at,
    validFrom: at,
    validTo: null,
    replaces: null,
    replacedBy: null,
    dueAt: null,
  };
}

/** An answer to a question, citing the first thing the cortel holds. */
export function sampleAnswer(
  question: string,
  text: string,
  content: CortelContent,
  now: Date,
): Wire<typeof r.Answer> {
  const cited = content.memories[0];
  return {
    id: stableId('answer', question, iso(now)),
    question,
    found: cited !== undefined,
    answer: text,
    citations: cited
      ? [
          {
            n: 1,
            app: cited.source.app,
            label: cited.source.title,
            when: 'Today',
            who: cited.by.name,
            memoryId: cited.id,
            sourceId: cited.source.id,
            link: cited.source.link,
          },
        ]
      : [],
    history: [],
    documents: [],
    saved: [],
    project: null,
    limitReached: false,
    askedAt: iso(now),
  };
}

export const sampleFlags: Wire<typeof r.SessionFlags> = {
  company_edition: true,
  ocr_llm_fallback: false,
  content_r2: false,
  open_signups: true,
  agent_onboarding: true,
  client_metadata_documents: false,
  source_projects: false,
  sync_child_jobs: false,
  speech_callbacks: false,
  folder_direct_uploads: true,
  web_meeting_capture: false,
  cortel_combined_view: false,
  live_dictation: false,
  live_meeting_transcript: false,
  read_aloud: false,
  desktop_pip: true,
  paid_plans: false,
  ask_passage_evidence: false,
  pending_replacements: false,
  microsoft_365: false,
  chat_shell: false,
};

/** The people of a fresh loopback service and their cortels. */
export function samplePeople(): { people: Person[]; cortels: Cortel[] } {
  const maya: Person = {
    id: stableId('person', 'maya'),
    name: 'Maya Lindqvist',
    email: 'maya@example.com',
    color: '#e8642c',
    writesCode: true,
    onboarded: true,
    isAdmin: false,
    timeZone: 'Europe/Berlin',
    memberships: [
      { cortelId: SAMPLE_CORTELS.personal, role: 'owner' },
      { cortelId: SAMPLE_CORTELS.company, role: 'admin' },
    ],
  };
  const tomas: Person = {
    id: stableId('person', 'tomas'),
    name: 'Tomás Ferreira',
    email: 'tomas@example.com',
    color: '#2f7fb8',
    writesCode: false,
    onboarded: true,
    isAdmin: false,
    timeZone: 'Europe/Lisbon',
    memberships: [
      { cortelId: stableId('cortel', 'tomas'), role: 'owner' },
      { cortelId: SAMPLE_CORTELS.company, role: 'member' },
    ],
  };
  const cortels: Cortel[] = [
    { id: SAMPLE_CORTELS.personal, slug: 'maya', kind: 'personal', name: 'Maya’s cortel', plan: 'pro' },
    { id: SAMPLE_CORTELS.company, slug: 'finch-studio', kind: 'company', name: 'Finch Studio', plan: 'team' },
    { id: stableId('cortel', 'tomas'), slug: 'tomas', kind: 'personal', name: 'Tomás’s cortel', plan: 'free' },
  ];
  return { people: [maya, tomas], cortels };
}
