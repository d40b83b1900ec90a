// Every route of the service the page may call, by name. No page code builds a path or a method
// of its own: callers name a route here and the API client does the rest. The request shapes say
// what the service accepts; the response shape is checked before any view sees an answer.
import * as r from './records';
import {
  answerText,
  binaryContent,
  dateTime,
  date,
  emptyShape,
  int,
  mapOf,
  trimmed,
  uuid,
  z,
} from './shapes';

export type Method = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';

export type Section =
  | 'Health'
  | 'Sign-in'
  | 'First run'
  | 'Voice'
  | 'Chat'
  | 'Today'
  | 'Review'
  | 'Memories'
  | 'Export and delete'
  | 'Projects'
  | 'Settings'
  | 'Recording'
  | 'Map'
  | 'Add'
  | 'Company'
  | 'Early access'
  | 'Dev';

interface RouteOptions {
  params?: z.ZodType;
  query?: z.ZodType;
  body?: z.ZodType;
  response: z.ZodType;
}

interface RouteFlags {
  stream?: true;
  binary?: true;
}

type EmptyShape = ReturnType<typeof emptyShape>;
type ShapeOf<O, K extends 'params' | 'query' | 'body'> = O extends { [P in K]: infer S extends z.ZodType }
  ? S
  : EmptyShape;

export interface Route<O extends RouteOptions = RouteOptions> {
  readonly method: Method;
  /** Below the API base address; a segment ":name" is filled from the call's `params`. */
  readonly path: string;
  readonly section: Section;
  readonly summary: string;
  readonly params: ShapeOf<O, 'params'>;
  readonly query: ShapeOf<O, 'query'>;
  readonly body: ShapeOf<O, 'body'>;
  /** For an event-stream route, the shape of each event. */
  readonly response: O['response'];
  /** Present only on the routes that answer with an event stream. */
  readonly stream?: true;
  /** Present only on the routes whose body is raw bytes. */
  readonly binary?: true;
}

function route<const O extends RouteOptions>(
  method: Method,
  path: string,
  section: Section,
  summary: string,
  shapes: () => O,
  flags: RouteFlags = {},
): Route<O> {
  // A route's shapes are made the first time it is used: a window makes those of the few routes
  // it calls, not the whole table's, which take megabytes once made.
  let made: Record<'params' | 'query' | 'body' | 'response', z.ZodType> | undefined;
  const make = () => {
    if (made) return made;
    const options = shapes();
    made = {
      params: options.params ?? emptyShape(),
      query: options.query ?? emptyShape(),
      body: options.body ?? emptyShape(),
      response: options.response,
    };
    return made;
  };
  const built: Record<string, unknown> = { method, path, section, summary };
  for (const key of ['params', 'query', 'body', 'response'] as const) {
    Object.defineProperty(built, key, { get: () => make()[key], enumerable: true });
  }
  // The flags exist only where they are true, so "has a stream key" means "is a stream".
  if (flags.stream) built.stream = true;
  if (flags.binary) built.binary = true;
  return Object.freeze(built) as unknown as Route<O>;
}

/** The names of a path's parameters: every segment ":name" of letters, digits or "_". */
export function pathParameterNames(path: string): string[] {
  return [...path.matchAll(/:([A-Za-z0-9_]+)/g)].map((match) => match[1] ?? '');
}

/** A route whose answer is exactly the session names the current cortel for later requests. */
export function answersSession(route: Route): boolean {
  return route.response === r.Session;
}

// Shapes that several routes share.

const byId = z.object({ id: uuid });
const byText = z.object({ id: z.string() });
const byJob = z.object({ jobId: uuid });
const byTool = z.object({ tool: r.CodingTool });
const agentOnboardingAnswer = z.object({ session: r.AgentOnboarding });
const linkAnswer = z.object({ url: z.string(), expiresAt: dateTime });
const ticketAnswer = z.object({ ticket: z.string(), expiresAt: dateTime, url: z.string() });
const codeExchange = z.object({ code: z.string(), codeVerifier: z.string() });
const earlyAccessList = z.enum(['early-access', 'card', 'desktop', 'mobile', 'news']);
const sessionCaptureState = z.object({
  on: z.boolean(),
  tools: z.array(z.string()),
  lastCaptureAt: dateTime.nullable(),
});
const readingInstructions = z.object({
  instructions: z.string(),
  schema: mapOf(z.json()),
});

/** The digest of a computer's projects that the service drafts About you from. */
export const DIGEST_LIMIT = 60000;

interface DigestParts {
  projects: { name: string; sessionTitles: string[] }[];
  typedLines: string[];
  rulesFiles: { name: string; text: string }[];
}

/** The characters of a digest that count against its limit: every name, title, line and text. */
export function digestSize(digest: DigestParts): number {
  let total = 0;
  for (const project of digest.projects) {
    total += project.name.length;
    for (const title of project.sessionTitles) total += title.length;
  }
  for (const line of digest.typedLines) total += line.length;
  for (const file of digest.rulesFiles) total += file.name.length + file.text.length;
  return total;
}

const desktopDigest = z
  .object({
    projects: z
      .array(
        z.object({
          name: trimmed(1, 200),
          sessionTitles: z.array(z.string().max(200)).max(30),
        }),
      )
      .max(50),
    typedLines: z.array(z.string().max(500)).max(100),
    rulesFiles: z
      .array(z.object({ name: z.string().max(200), text: z.string().max(8000) }))
      .max(10),
  })
  .refine((digest) => digestSize(digest) <= DIGEST_LIMIT, `The digest is over ${DIGEST_LIMIT} characters`);

const blankAnswer = 'An answer cannot be empty';

export const routes = {
  // Health
  health: route('GET', '/health', 'Health', 'Liveness.', () => ({
    response: z.object({ ok: z.literal(true), service: z.string() }),
  })),

  // Sign-in
  authOptions: route(
    'GET',
    '/v1/auth/options',
    'Sign-in',
    'How to sign in: people to pick (local), and Google or Microsoft when Better Auth has them.',
    () => ({
      response: z.object({
        provider: z.enum(['local', 'better-auth']),
        users: z.array(z.object({ email: z.string(), name: z.string(), cortel: z.string() })),
        googleUrl: z.string().nullable(),
        microsoftUrl: z.string().nullable(),
        flags: r.SessionFlags,
      }),
    }),
  ),
  signIn: route('POST', '/v1/auth/sign-in', 'Sign-in', 'Sign in as a sample person (local only).', () => ({
    body: z.object({ email: z.string() }),
    response: r.Session,
  })),
  signUp: route(
    'POST',
    '/v1/auth/sign-up',
    'Sign-in',
    'Create an account without checking the email (local only).',
    () => ({
      body: z.object({
        name: z.string(),
        email: z.string(),
        via: z.enum(['email', 'google', 'microsoft', 'sso']),
      }),
      response: r.Session,
    }),
  ),
  sendSignInCode: route('POST', '/v1/auth/email/code', 'Sign-in', 'Email a one-time sign-in code.', () => ({
    body: z.object({ email: z.string() }),
    response: z.object({ ok: z.literal(true), longCode: z.literal(true).optional() }),
  })),
  verifySignInCode: route(
    'POST',
    '/v1/auth/email/verify',
    'Sign-in',
    'Sign in or sign up with the emailed code; `created` is a new account, which goes to the first run.',
    () => ({
      body: z.object({
        email: z.string(),
        code: z.string(),
        name: z.string().optional(),
        linkMicrosoft: z.boolean().optional(),
      }),
      response: z.object({ session: r.Session, created: z.boolean() }),
    }),
  ),
  desktopToken: route(
    'POST',
    '/v1/auth/desktop-token',
    'Sign-in',
    'The desktop app trades the one-time code its sign-in link brought back for a session.',
    () => ({ body: codeExchange, response: r.Session }),
  ),
  extensionToken: route(
    'POST',
    '/v1/auth/extension-token',
    'Sign-in',
    'The browser extension trades the one-time code its sign-in brought back for a session.',
    () => ({ body: codeExchange, response: r.Session }),
  ),
  signOut: route('POST', '/v1/auth/sign-out', 'Sign-in', 'End the session.', () => ({
    response: r.Ok,
  })),
  signOutEverywhere: route(
    'POST',
    '/v1/auth/sign-out-everywhere',
    'Sign-in',
    'End every session of this account: the web, the desktop app and every browser.',
    () => ({ response: r.Ok }),
  ),
  getSession: route(
    'GET',
    '/v1/session',
    'Sign-in',
    'Current user, cortel and the cortel switcher list.',
    () => ({ response: r.Session }),
  ),
  switchCortel: route(
    'POST',
    '/v1/session/cortel',
    'Sign-in',
    'Switch between personal and company cortels.',
    () => ({ body: z.object({ cortelId: uuid }), response: r.Session }),
  ),

  // First run
  onboardingRegions: route('GET', '/v1/onboarding/regions', 'First run', 'Where data can live.', () => ({
    response: z.object({
      regions: z.array(
        z.object({
          id: r.Region,
          name: z.string(),
          served: z.boolean(),
          needsPlan: r.PlanId.nullable(),
        }),
      ),
    }),
  })),
  createCortel: route(
    'POST',
    '/v1/onboarding/cortel',
    'First run',
    'Personal or Company: creates a tenant.',
    () => ({
      body: z.object({
        kind: r.CortelKind,
        name: z.string().optional(),
        region: r.Region,
        separate: z.boolean().optional(),
      }),
      response: r.Session,
    }),
  ),
  setOnboardingTools: route('PUT', '/v1/onboarding/tools', 'First run', 'Which tools do you use?', () => ({
    body: z.object({
      aiTools: z.array(z.string()),
      apps: z.array(z.string()),
      other: z.string().optional(),
      writesCode: z.boolean(),
    }),
    response: r.Ok,
  })),
  draftBook: route(
    'POST',
    '/v1/onboarding/book-draft',
    'First run',
    'Three questions draft About you.',
    () => ({
      body: z.object({ whatYouDo: z.string(), workingOn: z.string(), howAiHelps: z.string() }),
      response: z.object({ sections: z.array(r.BookSection) }),
    }),
  ),
  setAreas: route('PUT', '/v1/onboarding/areas', 'First run', 'Pick your areas.', () => ({
    body: z.object({ areas: z.array(z.object({ slug: z.string(), name: z.string() })) }),
    response: z.object({ areas: z.array(r.Area) }),
  })),
  connectApps: route(
    'POST',
    '/v1/onboarding/import',
    'First run',
    'Bring it in now (connected apps).',
    () => ({
      body: z.object({ apps: z.array(z.string()) }),
      response: z.object({
        found: int,
        toCheck: int,
        groupId: uuid.nullable(),
        message: z.string(),
      }),
    }),
  ),
  checkConnection: route(
    'POST',
    '/v1/onboarding/check',
    'First run',
    'Check for it: did the AI tool save the test sentence?',
    () => ({
      body: z.object({ app: z.string() }),
      response: z.object({
        found: z.boolean(),
        memory: r.Memory.nullable(),
        message: z.string(),
      }),
    }),
  ),
  finishOnboarding: route('POST', '/v1/onboarding/finish', 'First run', 'Done; open Home.', () => ({
    response: r.Session,
  })),
  startAgentOnboarding: route(
    'POST',
    '/v1/onboarding/agent',
    'First run',
    'Start setting up from an AI tool: a new short code (closes the open one).',
    () => ({ response: agentOnboardingAnswer }),
  ),
  currentAgentOnboarding: route(
    'GET',
    '/v1/onboarding/agent',
    'First run',
    'The open or latest setup, for Home’s setup card, the first step’s answer from early access, whether setup has run through an AI tool, and a link reading still to review.',
    () => ({
      response: z.object({
        session: r.AgentOnboarding.nullable(),
        work: z.enum(['company', 'team', 'code', 'clients', 'ops', 'other']).nullable(),
        ran: z.boolean(),
        linksToReview: uuid.nullable(),
      }),
    }),
  ),
  getAgentOnboarding: route(
    'GET',
    '/v1/onboarding/agent/:id',
    'First run',
    'A setup as it stands (polling, resuming).',
    () => ({
      params: byId,
      query: z.object({ after: int.optional() }),
      response: z.object({
        session: r.AgentOnboarding,
        events: z.array(r.AgentOnboardingEvent),
      }),
    }),
  ),
  agentOnboardingEvents: route(
    'GET',
    '/v1/onboarding/agent/:id/events',
    'First run',
    'Server-sent `AgentOnboardingEvent`s; resumes after Last-Event-ID.',
    () => ({
      params: byId,
      query: z.object({ after: int.optional() }),
      response: r.AgentOnboardingEvent,
    }),
    { stream: true },
  ),
  chooseOnboardingProjects: route(
    'POST',
    '/v1/onboarding/agent/:id/choices',
    'First run',
    'The projects the person ticked on the page.',
    () => ({
      params: byId,
      body: z.object({ projects: z.array(z.string().min(1).max(120)).max(50) }),
      response: agentOnboardingAnswer,
    }),
  ),
  readOnboardingPaste: route(
    'POST',
    '/v1/onboarding/agent/paste',
    'First run',
    'Paste what your AI knows: sorted into About you, projects and items to keep, fix or remove.',
    () => ({
      body: z.object({ text: z.string().min(1).max(80000) }),
      response: z.object({
        aboutYou: z.object({ who: z.string(), working: z.string(), ai: z.string() }),
        projects: z.array(z.object({ name: z.string(), status: z.string() })),
        items: z.array(
          z.object({ kind: r.MemoryKind, text: z.string(), project: z.string().nullable() }),
        ),
        dropped: z.array(z.enum(['secret', 'private', 'instruction'])),
        truncated: z.boolean(),
      }),
    }),
  ),
  startOnboardingLinks: route(
    'POST',
    '/v1/onboarding/links',
    'First run',
    'Read the person’s links in the background: up to 6, one durable job; none when only the LinkedIn PDF is given.',
    () => ({
      body: z.object({ links: z.array(r.ProfileLink).max(6) }),
      response: z.object({ jobId: uuid }),
    }),
  ),
  getOnboardingLinks: route(
    'GET',
    '/v1/onboarding/links/:jobId',
    'First run',
    'How reading the links is going, and what was picked up (polled every 1.5 s).',
    () => ({ params: byJob, response: r.LinksReading }),
  ),
  keepOnboardingLinks: route(
    'POST',
    '/v1/onboarding/links/:jobId/keep',
    'First run',
    'Keep, fix or remove what was picked up; the rest waits in To check.',
    () => ({
      params: byJob,
      body: z.object({
        keep: z.array(z.string()),
        fix: z.array(z.object({ id: z.string(), text: trimmed(1, 500) })),
        remove: z.array(z.string()),
      }),
      response: z.object({
        saved: int,
        toCheck: int,
        removed: int,
        reviewGroupId: uuid.nullable(),
      }),
    }),
  ),
  addOnboardingLinkedInPdf: route(
    'POST',
    '/v1/onboarding/links/:jobId/linkedin-pdf',
    'First run',
    'Read the LinkedIn profile saved as PDF (up to 5 MB) and add what it says to what was picked up.',
    () => ({ params: byJob, body: binaryContent, response: r.LinksReading }), { binary: true },
  ),
  saveOnboardingDraft: route(
    'PUT',
    '/v1/onboarding/agent/:id/draft',
    'First run',
    'Save the setup’s answers and step on the session, so a reload or another device resumes.',
    () => ({ params: byId, body: r.OnboardingDraft, response: agentOnboardingAnswer }),
  ),
  refreshFirstAnswer: route(
    'POST',
    '/v1/onboarding/agent/:id/first-answer',
    'First run',
    'Ask the setup’s first question again when the AI tool saved more since it was answered; else the answer as it is.',
    () => ({ params: byId, response: z.object({ firstAnswer: r.FirstAnswer.nullable() }) }),
  ),
  getGettingStarted: route(
    'GET',
    '/v1/onboarding/checklist',
    'First run',
    'Home’s “Getting started” checklist, each item ticked from what the cortel has.',
    () => ({ response: r.Checklist }),
  ),
  dismissGettingStarted: route(
    'POST',
    '/v1/onboarding/checklist/dismiss',
    'First run',
    'Close the “Getting started” checklist for good.',
    () => ({ response: r.Checklist }),
  ),
  trackEvent: route(
    'POST',
    '/v1/events',
    'First run',
    'A product event from the apps, sent on to PostHog.',
    () => ({
      body: z.object({
        name: z.enum([
          'onboarding_links_entered',
          'onboarding_links_read',
          'onboarding_pickedup_shown',
          'onboarding_pickedup_kept',
          'onboarding_checklist_item',
          'extension_saved',
        ]),
        props: mapOf(z.union([z.string(), z.number(), z.boolean()])),
      }),
      response: r.Ok,
    }),
  ),
  draftDesktopAboutYou: route(
    'POST',
    '/v1/desktop/about-you/draft',
    'First run',
    'Draft the three About you answers from a digest of the kept projects, for a computer with no reader; nothing is stored (desktop app only).',
    () => ({
      body: desktopDigest,
      response: z.object({
        whatYouDo: z.string(),
        workingOn: z.string(),
        howAiHelps: z.string(),
      }),
    }),
  ),
  saveDesktopAboutYou: route(
    'POST',
    '/v1/desktop/about-you',
    'First run',
    'Save the three About you answers exactly as written, as the person’s own words, and finish set-up in the same call (desktop app only).',
    () => ({
      body: z.object({
        whatYouDo: answerText(2000, blankAnswer),
        workingOn: answerText(4000, blankAnswer),
        howAiHelps: answerText(2000, blankAnswer),
      }),
      response: z.object({ sections: z.array(r.BookSection), session: r.Session }),
    }),
  ),

  // Voice
  transcribeVoice: route(
    'POST',
    '/v1/voice/transcribe',
    'Voice',
    'Short audio to text for quick capture and the chat mic.',
    () => ({ body: r.FileContent, response: z.object({ text: z.string(), durationMs: int }) }),
  ),
  voiceTicket: route(
    'POST',
    '/v1/voice/ticket',
    'Voice',
    'A single-use ticket for the live dictation socket, good for 30 seconds (flag live_dictation).',
    () => ({ response: ticketAnswer }),
  ),
  readAloudTicket: route(
    'POST',
    '/v1/voice/read-aloud/ticket',
    'Voice',
    'A single-use link to one of your answers read aloud, good for 30 seconds (flag read_aloud).',
    () => ({ body: z.object({ askId: uuid }), response: linkAnswer }),
  ),

  // Chat
  ask: route(
    'POST',
    '/v1/ask',
    'Chat',
    'Ask: streamed answer with sources, history, documents and saved items.',
    () => ({
      body: z.object({
        question: z.string().min(1),
        threadId: uuid.optional(),
        turns: z
          .array(
            z.object({
              question: z.string().max(600),
              answer: z.string().max(600),
              memoryIds: z.array(uuid).max(10),
            }),
          )
          .max(4)
          .optional(),
        window: r.WindowText.optional(),
        meeting: z.object({ recordingId: uuid }).optional(),
        conversationId: uuid.optional(),
        startConversation: z.object({ id: uuid, projectId: uuid.nullable() }).optional(),
      }),
      response: r.Answer,
    }),
    { stream: true },
  ),
  askHistory: route('GET', '/v1/ask/history', 'Chat', 'Past questions.', () => ({
    response: z.object({
      asks: z.array(
        z.object({ id: uuid, question: z.string(), found: z.boolean(), at: dateTime }),
      ),
    }),
  })),
  listConversations: route(
    'GET',
    '/v1/conversations',
    'Chat',
    'Your chats, newest first (flag chat_shell).',
    () => ({
      query: z.object({
        q: z.string().max(200).optional(),
        projectId: uuid.optional(),
        limit: int.min(1).max(200).optional(),
      }),
      response: z.object({ conversations: z.array(r.Conversation) }),
    }),
  ),
  getConversation: route(
    'GET',
    '/v1/conversations/:id',
    'Chat',
    'One of your chats with its messages (flag chat_shell).',
    () => ({
      params: byId,
      response: z.object({
        conversation: r.Conversation,
        messages: z.array(
          z.object({
            id: uuid,
            question: z.string(),
            answer: r.Answer.nullable(),
            withheld: z.boolean(),
            withheldBecause: z.enum(['removed', 'no_access']).nullable().default(null),
            at: dateTime,
          }),
        ),
      }),
    }),
  ),
  renameConversation: route(
    'PATCH',
    '/v1/conversations/:id',
    'Chat',
    'Rename a chat (flag chat_shell).',
    () => ({
      params: byId,
      body: z.object({ title: trimmed(1, 120) }),
      response: z.object({ conversation: r.Conversation }),
    }),
  ),
  deleteConversation: route(
    'DELETE',
    '/v1/conversations/:id',
    'Chat',
    'Delete one of your chats (flag chat_shell).',
    () => ({ params: byId, response: z.object({ deleted: int }) }),
  ),
  deleteAllConversations: route(
    'DELETE',
    '/v1/conversations',
    'Chat',
    'Delete all your chats in this cortel (flag chat_shell).',
    () => ({ response: z.object({ deleted: int }) }),
  ),
  saveNote: route('POST', '/v1/notes', 'Chat', 'Save a note (typed or by voice).', () => ({
    body: z.object({
      text: z.string().min(1),
      kind: r.MemoryKind.optional(),
      areaId: uuid.optional(),
      projectId: uuid.optional(),
    }),
    response: z.object({ memory: r.Memory, message: z.string() }),
  })),
  saveWindow: route(
    'POST',
    '/v1/notes/window',
    'Chat',
    'Save what a window on the Mac shows, or the part selected in it, as a short summary that waits in To check.',
    () => ({
      body: r.WindowText.extend({
        selection: z.boolean().default(false),
        projectId: uuid.optional(),
      }),
      response: z.object({
        memories: z.array(r.Memory),
        reviewGroupId: uuid.nullable(),
        message: z.string(),
      }),
    }),
  ),
  searchDocuments: route('GET', '/v1/documents', 'Chat', 'Find a document.', () => ({
    query: z.object({ q: z.string().optional() }),
    response: z.object({ documents: z.array(r.DocumentHit) }),
  })),
  getDocument: route(
    'GET',
    '/v1/documents/:id',
    'Chat',
    'A source and what the cortel took from it.',
    () => ({
      params: byId,
      response: z.object({
        document: r.DocumentHit,
        source: r.SourceRef,
        memories: z.array(r.Memory),
        project: r.ProjectRef.nullable(),
        original: r.StoredFile.nullable().default(null),
      }),
    }),
  ),
  linkOriginal: route(
    'POST',
    '/v1/objects/:id/link',
    'Chat',
    'A five-minute link that opens an original file.',
    () => ({
      params: byId,
      body: z.object({ disposition: z.enum(['inline', 'attachment']).default('inline') }),
      response: linkAnswer,
    }),
  ),

  // Today
  getToday: route(
    'GET',
    '/v1/today',
    'Today',
    'Home: To check, Pick up where you left off, What changed, Coming up.',
    () => ({
      response: z.object({
        greeting: z.string(),
        toCheck: z.object({
          count: int,
          items: z.array(r.ReviewItem),
          groups: z.array(r.ReviewGroup),
        }),
        pickUp: z.array(r.PickUpEntry),
        changes: z.array(r.ChangeEntry),
        comingUp: z.array(r.ComingUpEntry),
        stats: z.object({
          readsWeek: int,
          savesWeek: int,
          grewToday: int,
          keptToday: int,
          health: int,
          repeats: int,
          oldFacts: int,
          memories: int,
        }),
      }),
    }),
  ),
  getChanges: route('GET', '/v1/today/changes', 'Today', 'What changed since a date.', () => ({
    query: z.object({ since: z.string().optional() }),
    response: z.object({ since: dateTime, changes: z.array(r.ChangeEntry) }),
  })),
  getComingUp: route('GET', '/v1/today/coming-up', 'Today', 'Coming up.', () => ({
    response: z.object({ items: z.array(r.ComingUpEntry) }),
  })),
  getPickUp: route('GET', '/v1/today/pick-up', 'Today', 'Pick up where you left off.', () => ({
    response: z.object({ items: z.array(r.PickUpEntry) }),
  })),

  // Review
  listReview: route('GET', '/v1/review', 'Review', 'Everything waiting in To check.', () => ({
    response: z.object({
      items: z.array(r.ReviewItem),
      groups: z.array(r.ReviewGroup),
      conflicts: z.array(
        z.object({
          id: uuid,
          title: z.string(),
          a: r.Memory,
          b: r.Memory,
          aSource: z.string(),
          bSource: z.string(),
          project: r.ProjectRef.nullable(),
        }),
      ),
      removedFiles: z
        .array(
          z.object({
            id: uuid,
            name: z.string(),
            area: r.AreaRef,
            source: r.SourceRef,
            items: int.min(1),
            createdAt: dateTime,
          }),
        )
        .optional(),
      count: int,
    }),
  })),
  keepReview: route('POST', '/v1/review/:id/keep', 'Review', 'Keep.', () => ({
    params: byId,
    response: r.ReviewResult,
  })),
  fixReview: route('POST', '/v1/review/:id/fix', 'Review', 'Fix: keep with new wording.', () => ({
    params: byId,
    body: z.object({ text: z.string().min(1) }),
    response: r.ReviewResult,
  })),
  removeReview: route('POST', '/v1/review/:id/remove', 'Review', 'Remove.', () => ({
    params: byId,
    response: r.ReviewResult,
  })),
  keepAllReview: route('POST', '/v1/review/:id/keep-all', 'Review', 'Keep all in a group.', () => ({
    params: byId,
    body: z.object({ except: z.array(uuid).optional() }),
    response: r.ReviewResult,
  })),
  resolveConflict: route(
    'POST',
    '/v1/review/:id/resolve',
    'Review',
    'These two don’t match: pick one or keep both.',
    () => ({
      params: byId,
      body: z.object({ keep: z.enum(['new', 'old', 'both']) }),
      response: r.ReviewResult,
    }),
  ),

  // Memories
  listMemories: route('GET', '/v1/memories', 'Memories', 'Saved things, filtered.', () => ({
    query: z.object({
      areaId: uuid.optional(),
      projectId: uuid.optional(),
      kind: r.MemoryKind.optional(),
      state: z.enum(['active', 'pending_review', 'discarded']).optional(),
    }),
    response: z.object({ memories: z.array(r.Memory) }),
  })),
  getMemory: route(
    'GET',
    '/v1/memories/:id',
    'Memories',
    'One saved thing with its history.',
    () => ({
      params: byId,
      response: z.object({
        memory: r.Memory,
        history: z.array(
          z.object({
            memoryId: uuid,
            text: z.string(),
            recordedAt: dateTime,
            validTo: dateTime.nullable(),
            source: r.SourceRef,
            current: z.boolean(),
          }),
        ),
        related: z.array(r.Memory),
      }),
    }),
  ),
  moveMemoryArea: route(
    'PATCH',
    '/v1/memories/:id/area',
    'Memories',
    'Move a memory and its history to another area.',
    () => ({
      params: byId,
      body: z.object({ areaId: uuid, withSource: z.boolean().optional() }),
      response: r.AreaCounts,
    }),
  ),

  // Export and delete
  deleteMemory: route('DELETE', '/v1/memories/:id', 'Export and delete', 'Delete a memory.', () => ({
    params: byId,
    response: r.DeleteResult,
  })),
  deleteProject: route('DELETE', '/v1/projects/:id', 'Export and delete', 'Delete a project.', () => ({
    params: byId,
    response: r.DeleteResult,
  })),
  deleteConnectorData: route(
    'DELETE',
    '/v1/connectors/:id/data',
    'Export and delete',
    'Delete what an app brought in.',
    () => ({ params: byText, response: r.DeleteResult }),
  ),
  deleteArea: route(
    'DELETE',
    '/v1/areas/:id',
    'Export and delete',
    'Delete an area and everything in it.',
    () => ({ params: byId, response: r.DeleteResult }),
  ),
  startExport: route(
    'POST',
    '/v1/export',
    'Export and delete',
    'Export the cortel or one area (Markdown + JSON).',
    () => ({
      body: z.object({ scope: z.enum(['cortel', 'area']), areaId: uuid.optional() }),
      response: r.Export,
    }),
  ),
  getExport: route(
    'GET',
    '/v1/export/:id',
    'Export and delete',
    'Export status and download link.',
    () => ({ params: byId, response: r.Export }),
  ),
  deleteCortel: route(
    'POST',
    '/v1/cortel/delete',
    'Export and delete',
    'Delete the whole cortel (destroys its key).',
    () => ({ body: z.object({ confirm: z.string() }), response: r.DeleteResult }),
  ),
  previewDelete: route(
    'POST',
    '/v1/delete/preview',
    'Export and delete',
    'What a time window holds.',
    () => ({
      body: r.TimeWindow,
      response: z.object({
        from: dateTime.nullable(),
        to: dateTime,
        counts: z.object({
          sources: int,
          memories: int,
          toCheck: int,
          files: int,
          chats: int.default(0),
        }),
        items: int,
        confirm: z.string(),
      }),
    }),
  ),
  deleteWindow: route(
    'POST',
    '/v1/delete',
    'Export and delete',
    'Delete what was saved in a time window, after typing the phrase from the preview.',
    () => ({ body: r.TimeWindow.extend({ confirm: z.string() }), response: r.DeleteResult }),
  ),

  // Projects
  listProjects: route('GET', '/v1/projects', 'Projects', 'All projects.', () => ({
    response: z.object({ projects: z.array(r.Project) }),
  })),
  getProject: route('GET', '/v1/projects/:id', 'Projects', 'A project page.', () => ({
    params: byId,
    response: z.object({
      project: r.Project,
      memories: z.array(r.Memory),
      waiting: z.array(r.Memory),
      timeline: z.array(
        z.object({ at: dateTime, memoryId: uuid, kind: r.MemoryKind, text: z.string() }),
      ),
      sources: z.array(r.SourceRef),
      meetings: z.array(z.object({ recordingId: uuid, title: z.string(), startedAt: dateTime })),
      toCheck: z.array(r.ReviewItem),
      openQuestions: z.array(z.string()),
      nextSteps: z.array(z.string()),
      changes: z.array(
        z.object({
          memoryId: uuid,
          kind: r.MemoryKind,
          text: z.string(),
          at: dateTime,
          change: z.enum(['new', 'replaced', 'kept']),
        }),
      ),
      people: z.array(
        z.object({ name: z.string(), role: z.string(), meetings: int, notes: int }),
      ),
    }),
  })),

  // Settings
  createProject: route('POST', '/v1/projects', 'Settings', 'Add a project.', () => ({
    body: z.object({ areaId: uuid, name: z.string().min(1), summary: z.string().optional() }),
    response: z.object({ project: r.Project }),
  })),
  updateProject: route('PATCH', '/v1/projects/:id', 'Settings', 'Rename or move a project.', () => ({
    params: byId,
    body: z.object({
      name: z.string().optional(),
      areaId: uuid.optional(),
      summary: z.string().optional(),
    }),
    response: z.object({ project: r.Project }),
  })),
  updateProjectSettings: route(
    'PATCH',
    '/v1/projects/:id/settings',
    'Settings',
    "A project's mark, instructions and what Ask uses there; anyone who can change the project (flag chat_shell).",
    () => ({
      params: byId,
      body: r.ProjectSettings.partial(),
      response: z.object({ project: r.Project }),
    }),
  ),
  setConnectorAutoKeep: route(
    'PUT',
    '/v1/connectors/:id/auto-keep',
    'Settings',
    'Auto-keep facts from this app in an area.',
    () => ({
      params: byText,
      body: z.object({ areaId: uuid, on: z.boolean() }),
      response: z.object({ connector: r.Connector }),
    }),
  ),
  getBook: route('GET', '/v1/book', 'Settings', 'About you (the Book).', () => ({
    response: z.object({ sections: z.array(r.BookSection) }),
  })),
  updateBookSection: route('PUT', '/v1/book/sections/:id', 'Settings', 'Edit a section.', () => ({
    params: byId,
    body: z.object({ title: z.string().optional(), body: z.string() }),
    response: z.object({ section: r.BookSection }),
  })),
  addBookSection: route('POST', '/v1/book/sections', 'Settings', 'Add a section.', () => ({
    body: z.object({ title: z.string().min(1), body: z.string() }),
    response: z.object({ section: r.BookSection }),
  })),
  listSkills: route('GET', '/v1/skills', 'Settings', 'Saved instructions.', () => ({
    response: z.object({ skills: z.array(r.Skill) }),
  })),
  createSkill: route('POST', '/v1/skills', 'Settings', 'New saved instruction.', () => ({
    body: z.object({
      name: z.string().min(1),
      areaId: uuid,
      description: z.string(),
      body: z.string(),
    }),
    response: z.object({ skill: r.Skill }),
  })),
  updateSkill: route(
    'PATCH',
    '/v1/skills/:id',
    'Settings',
    'Edit a saved instruction (new version).',
    () => ({
      params: byId,
      body: z.object({
        name: z.string().optional(),
        description: z.string().optional(),
        body: z.string().optional(),
        areaId: uuid.optional(),
      }),
      response: z.object({ skill: r.Skill }),
    }),
  ),
  approveSkill: route(
    'POST',
    '/v1/skills/:id/approve',
    'Settings',
    'Approve (only humans approve).',
    () => ({ params: byId, response: z.object({ skill: r.Skill }) }),
  ),
  deleteSkill: route('DELETE', '/v1/skills/:id', 'Settings', 'Delete a saved instruction.', () => ({
    params: byId,
    response: r.Ok,
  })),
  listRoutines: route('GET', '/v1/routines', 'Settings', 'Automatic updates.', () => ({
    response: z.object({ routines: z.array(r.Routine) }),
  })),
  updateRoutine: route(
    'PATCH',
    '/v1/routines/:id',
    'Settings',
    'Turn on or off, change when.',
    () => ({
      params: byId,
      body: z.object({ enabled: z.boolean().optional(), when: z.string().optional() }),
      response: z.object({ routine: r.Routine }),
    }),
  ),
  runRoutine: route('POST', '/v1/routines/:id/run', 'Settings', 'Run now.', () => ({
    params: byId,
    response: z.object({ run: r.RoutineRun }),
  })),
  listRoutineRuns: route(
    'GET',
    '/v1/routines/:id/runs',
    'Settings',
    'Runs with tokens and cost.',
    () => ({ params: byId, response: z.object({ runs: z.array(r.RoutineRun) }) }),
  ),
  listAreas: route('GET', '/v1/areas', 'Settings', 'Areas & projects.', () => ({
    response: z.object({ areas: z.array(r.Area), projects: z.array(r.Project) }),
  })),
  createArea: route('POST', '/v1/areas', 'Settings', 'Add an area.', () => ({
    body: z.object({
      name: z.string().min(1),
      description: z.string().optional(),
      visibility: r.AreaVisibility,
    }),
    response: z.object({ area: r.Area }),
  })),
  updateArea: route('PATCH', '/v1/areas/:id', 'Settings', 'Rename or describe an area.', () => ({
    params: byId,
    body: z.object({ name: z.string().optional(), description: z.string().optional() }),
    response: z.object({ area: r.Area }),
  })),
  getAreaAccess: route(
    'GET',
    '/v1/areas/:id/access',
    'Settings',
    'Who and which AI tools can use an area.',
    () => ({
      params: byId,
      response: z.object({
        area: r.Area,
        grants: z.array(
          z.object({
            principal: z.enum(['user', 'group', 'connection', 'connector']),
            principalId: z.string(),
            name: z.string(),
            access: r.AreaAccess,
            autoKeep: z.boolean(),
          }),
        ),
      }),
    }),
  ),
  setAreaAccess: route(
    'PUT',
    '/v1/areas/:id/access',
    'Settings',
    'Change area grants and auto-keep.',
    () => ({
      params: byId,
      body: z.object({
        grants: z.array(
          z.object({
            principal: z.enum(['user', 'group', 'connection', 'connector']),
            principalId: z.string(),
            access: r.AreaAccess,
            autoKeep: z.boolean(),
          }),
        ),
      }),
      response: r.Ok,
    }),
  ),
  listConnections: route('GET', '/v1/connections', 'Settings', 'Connected tools: AI tools.', () => ({
    response: z.object({
      mcpUrl: z.string(),
      connections: z.array(r.Connection),
      available: z.array(z.string()),
    }),
  })),
  addConnection: route('POST', '/v1/connections', 'Settings', 'Add an AI tool: link and steps.', () => ({
    body: z.object({ app: z.string() }),
    response: z.object({
      mcpUrl: z.string(),
      steps: z.array(z.object({ title: z.string(), body: z.string() })),
      command: z.string().nullable(),
    }),
  })),
  updateConnection: route(
    'PATCH',
    '/v1/connections/:id',
    'Settings',
    'Areas, and Send everything it saves to To check.',
    () => ({
      params: byId,
      body: z.object({
        sendAllToReview: z.boolean().optional(),
        areas: mapOf(r.AreaAccess).optional(),
      }),
      response: z.object({ connection: r.Connection }),
    }),
  ),
  revokeConnection: route('DELETE', '/v1/connections/:id', 'Settings', 'Revoke.', () => ({
    params: byId,
    response: r.Ok,
  })),
  undoConnectionToday: route(
    'POST',
    '/v1/connections/:id/undo-today',
    'Settings',
    'Undo what this connection saved today.',
    () => ({ params: byId, response: z.object({ removed: int, message: z.string() }) }),
  ),
  listBrowsers: route(
    'GET',
    '/v1/browsers',
    'Settings',
    'Connected browsers: where the extension is signed in.',
    () => ({
      response: z.object({
        browsers: z.array(
          z.object({
            id: uuid,
            name: z.string().nullable(),
            signedInAt: dateTime,
            lastUsedAt: dateTime.nullable(),
            current: z.boolean(),
          }),
        ),
      }),
    }),
  ),
  signOutBrowser: route(
    'DELETE',
    '/v1/browsers/:id',
    'Settings',
    'Sign the extension out of one browser.',
    () => ({ params: byId, response: r.Ok }),
  ),
  extensionNames: route(
    'GET',
    '/v1/extension/names',
    'Settings',
    'The badge’s list: names of the projects, people and companies you can read, with how many memories each has.',
    () => ({
      response: z.object({
        names: z.array(
          z.object({
            id: uuid,
            name: z.string(),
            kind: z.enum(['project', 'person', 'company']),
            aliases: z.array(z.string()),
            count: int.min(1),
          }),
        ),
        updatedAt: dateTime,
      }),
    }),
  ),
  getSessionCapture: route(
    'GET',
    '/v1/session-capture',
    'Settings',
    'Session capture (developer).',
    () => ({ response: sessionCaptureState }),
  ),
  setSessionCapture: route(
    'PUT',
    '/v1/session-capture',
    'Settings',
    'Turn session capture on or off.',
    () => ({ body: z.object({ on: z.boolean() }), response: sessionCaptureState }),
  ),
  captureSession: route(
    'POST',
    '/v1/session-capture/sessions',
    'Settings',
    'A finished coding session read by the desktop app (what the person said is saved, guesses go to To check).',
    () => ({
      body: z.object({
        app: r.CodingTool,
        sessionRef: z.string().min(1),
        title: z.string(),
        endedAt: dateTime,
        transcript: z.array(
          z.object({
            role: z.enum(['user', 'assistant', 'tool']),
            text: z.string(),
            at: dateTime,
          }),
        ),
        startedAt: dateTime.nullable().optional(),
        project: r.ProjectLabel.nullable().optional(),
        computerId: r.computerId.optional(),
        turns: r.TurnRange.optional(),
      }),
      response: r.SessionItemsResult,
    }),
  ),
  saveSessionItems: route(
    'POST',
    '/v1/session-capture/items',
    'Settings',
    'What the coding agent on the desktop found in a session, from the person’s lines and the tool’s, saved as that tool.',
    () => ({
      body: z.object({
        app: r.CodingTool,
        sourceId: uuid,
        computerId: r.computerId,
        session: z.object({
          ref: z.string().min(1).max(300),
          title: z.string().max(1000),
          startedAt: dateTime.nullable(),
          endedAt: dateTime,
          turns: r.TurnRange,
        }),
        project: r.ProjectLabel.nullable(),
        stated: z.array(r.SessionItem).max(200),
        guessed: z.array(r.SessionItem).max(200),
      }),
      response: r.SessionItemsResult,
    }),
  ),
  agreeDesktopSetup: route(
    'POST',
    '/v1/desktop/setup/agree',
    'Settings',
    'The set-up agreement: turns these coding tools’ sources on, and sessions begun before now wait in To check.',
    () => ({
      body: z.object({ sources: z.array(uuid).min(1).max(8) }),
      response: z.object({ sources: z.array(r.CaptureSource), agreedAt: dateTime }),
    }),
  ),
  mintDesktopToolKey: route(
    'POST',
    '/v1/desktop/tools/:tool/key',
    'Settings',
    'Make or re-key this computer’s connection for one coding tool; the key is returned once (desktop app only).',
    () => ({
      params: byTool,
      body: z.object({ computer: r.Computer }),
      response: z.object({
        tool: r.CodingTool,
        key: z.string(),
        connectionId: uuid,
        connectionName: z.string(),
        mcpUrl: z.string(),
        expiresAt: dateTime,
      }),
    }),
  ),
  revokeDesktopToolKey: route(
    'DELETE',
    '/v1/desktop/tools/:tool/key',
    'Settings',
    'Revoke this computer’s connection for one coding tool and every key it has (desktop app only).',
    () => ({
      params: byTool,
      query: z.object({ computer: r.computerId }),
      response: z.object({ revoked: z.boolean() }),
    }),
  ),
  getDesktopReadingInstructions: route(
    'GET',
    '/v1/desktop/reading/instructions',
    'Settings',
    'The extraction and About you instructions, their schemas and a version, so the wording can improve without a release (desktop app only).',
    () => ({
      response: z.object({
        version: z.string(),
        extract: readingInstructions,
        aboutYou: readingInstructions,
      }),
    }),
  ),
  getCapture: route(
    'GET',
    '/v1/capture',
    'Settings',
    'Saved automatically: the status and every source.',
    () => ({ response: r.CaptureStatus }),
  ),
  registerCaptureSource: route(
    'POST',
    '/v1/capture/sources',
    'Settings',
    'Register an automatic source; it starts off, and registering it again changes nothing but its names.',
    () => ({
      body: z.object({
        kind: r.CaptureSourceKind.exclude(['connector']),
        key: trimmed(1, 200).refine(
          (key) => !key.includes('/') && !key.includes('\\'),
          'A key is a hash, host name or app id, not a path',
        ),
        label: trimmed(1, 120),
        deviceId: trimmed(1, 120).optional(),
        deviceName: trimmed(1, 120).optional(),
      }),
      response: z.object({ source: r.CaptureSource }),
    }),
  ),
  setCaptureSource: route(
    'PUT',
    '/v1/capture/sources/:id',
    'Settings',
    'Turn an automatic source on or off.',
    () => ({
      params: byId,
      body: z.object({ state: z.enum(['on', 'off']) }),
      response: z.object({ source: r.CaptureSource }),
    }),
  ),
  forgetCaptureSource: route(
    'DELETE',
    '/v1/capture/sources/:id',
    'Settings',
    'Forget an automatic source (what it saved stays).',
    () => ({ params: byId, response: r.Ok }),
  ),
  captureFilesRenamed: route(
    'POST',
    '/v1/capture/files/rename',
    'Settings',
    'Files in a watched folder were renamed: the items they became take the new names.',
    () => ({
      body: z.object({
        files: z.array(z.object({ file: uuid, name: trimmed(1, 255) })).min(1).max(100),
      }),
      response: r.WaitingIds.extend({ renamed: int }),
    }),
  ),
  captureFilesRemoved: route(
    'POST',
    '/v1/capture/files/removed',
    'Settings',
    'Files were deleted from a watched folder: each waits in To check with Keep or Remove, nothing is deleted.',
    () => ({
      body: z.object({ files: z.array(uuid).min(1).max(100) }),
      response: r.WaitingIds.extend({ toCheck: int }),
    }),
  ),
  pauseCapture: route('POST', '/v1/capture/pause', 'Settings', 'Pause saving automatically.', () => ({
    body: z.union([
      z.object({ minutes: z.union([z.literal(15), z.literal(60)]) }),
      z.object({ untilResumed: z.literal(true) }),
    ]),
    response: r.CaptureStatus,
  })),
  resumeCapture: route('DELETE', '/v1/capture/pause', 'Settings', 'Resume saving automatically.', () => ({
    response: r.CaptureStatus,
  })),
  getActivity: route(
    'GET',
    '/v1/activity',
    'Settings',
    'Activity: what AI tools read and saved.',
    () => ({
      response: z.object({
        entries: z.array(r.ActivityEntry),
        readsWeek: int,
        savesWeek: int,
      }),
    }),
  ),
  getPlan: route('GET', '/v1/plan', 'Settings', 'Plan and usage.', () => ({
    response: z.object({
      plan: r.PlanId,
      paidPlans: z.boolean(),
      proUntil: dateTime.nullable(),
      plans: z.array(
        z.object({
          id: r.PlanId,
          name: z.string(),
          price: z.string(),
          sub: z.string(),
          features: z.array(z.string()),
          current: z.boolean(),
        }),
      ),
      usage: z.array(
        z.object({
          key: z.enum(['asks', 'recording_hours', 'tool_calls', 'storage', 'pages_kept']),
          label: z.string(),
          value: z.string(),
          percent: int.min(0).max(100),
          note: z.string(),
        }),
      ),
      extras: z.string(),
    }),
  })),
  startCheckout: route(
    'POST',
    '/v1/plan/checkout',
    'Settings',
    'Upgrade or buy a pack (local test checkout).',
    () => ({
      body: z.object({ item: r.Checkout.shape.item, seats: int.optional() }),
      response: r.Checkout,
    }),
  ),
  getDeveloper: route(
    'GET',
    '/v1/developer',
    'Settings',
    'Developer settings: MCP link, client setup, recent tool calls.',
    () => ({
      response: z.object({
        mcpUrl: z.string(),
        clients: z.array(
          z.object({
            app: z.string(),
            name: z.string(),
            command: z.string(),
            plugin: z.object({ commands: z.array(z.string()), entry: z.string() }).optional(),
          }),
        ),
        recentCalls: z.array(r.ActivityEntry),
        sessionCapture: z.boolean(),
      }),
    }),
  ),

  // Recording
  getMeeting: route(
    'GET',
    '/v1/meetings/:id',
    'Recording',
    'A meeting note (sources open at the right moment).',
    () => ({ params: byId, response: r.Meeting }),
  ),
  startRecording: route(
    'POST',
    '/v1/recordings',
    'Recording',
    'Start after the consent step; never blocked by hours.',
    () => ({
      body: z.object({
        surface: z.enum(['desktop', 'web_tab', 'phone']),
        title: z.string().optional(),
        projectId: uuid.optional(),
        consent: z.literal(true),
        noticeSent: z.boolean(),
        /** The computer that opens it, so that computer can tell its own meetings after a crash. */
        deviceId: trimmed(1, 120).optional(),
      }),
      response: z.object({
        recording: r.Recording,
        hoursLeft: z.number(),
        transcriptionWaits: z.boolean(),
        notice: z.object({ chat: z.string(), spoken: z.string() }),
      }),
    }),
  ),
  uploadRecordingChunk: route(
    'PUT',
    '/v1/recordings/:id/chunks/:seq',
    'Recording',
    'One 30-second chunk.',
    () => ({
      params: z.object({ id: uuid, seq: int.min(0) }),
      body: binaryContent,
      response: z.object({ received: int, bytes: int }),
    }),
    { binary: true },
  ),
  stopRecording: route(
    'POST',
    '/v1/recordings/:id/stop',
    'Recording',
    'Stop and start transcription.',
    () => ({ params: byId, response: z.object({ recording: r.Recording }) }),
  ),
  getRecording: route('GET', '/v1/recordings/:id', 'Recording', 'Status.', () => ({
    params: byId,
    response: z.object({ recording: r.Recording }),
  })),
  recordingChunks: route('GET', '/v1/recordings/:id/chunks', 'Recording', 'The numbers of the chunks it holds.', () => ({
    params: byId,
    response: z.object({ chunks: z.array(int.min(0)) }),
  })),
  recordingEvents: route(
    'GET',
    '/v1/recordings/:id/events',
    'Recording',
    'Server-sent `Recording`s each time its status or progress changes, until it is done, failed or waiting for hours.',
    () => ({ params: byId, response: r.Recording }), { stream: true },
  ),
  getRecordingNote: route(
    'GET',
    '/v1/recordings/:id/note',
    'Recording',
    'The meeting note once transcribed.',
    () => ({ params: byId, response: r.Meeting }),
  ),
  recordingLiveTicket: route(
    'POST',
    '/v1/recordings/:id/live/ticket',
    'Recording',
    'A single-use ticket for one take of the meeting’s live socket, good for 30 seconds (flag live_meeting_transcript).',
    () => ({
      params: byId,
      body: z.object({
        first: z.boolean().default(false),
        rotation: z.boolean().default(false),
      }),
      response: ticketAnswer,
    }),
  ),
  recordingLive: route(
    'GET',
    '/v1/recordings/:id/live',
    'Recording',
    'The live text of a meeting being recorded (flag live_meeting_transcript); held in memory only.',
    () => ({
      params: byId,
      response: z.discriminatedUnion('available', [
        z.object({ available: z.literal(false) }),
        z.object({
          available: z.literal(true),
          complete: z.boolean(),
          truncated: z.boolean(),
          lines: z.array(r.TranscriptPiece),
        }),
      ]),
    }),
  ),
  recordingRelated: route(
    'POST',
    '/v1/recordings/:id/related',
    'Recording',
    'Notes from the meeting’s project that match what was said in the last minute (flag live_meeting_transcript).',
    () => ({
      params: byId,
      response: z.object({
        needsProject: z.boolean(),
        nothingToSearch: z.boolean(),
        found: z.boolean(),
        memories: z.array(r.Memory),
        closest: z.array(r.Memory),
      }),
    }),
  ),

  // Map
  getMap: route('GET', '/v1/map', 'Map', 'Graph data for Overview and By area.', () => ({
    query: z.object({
      view: z.enum(['sphere', 'areas', 'time']).default('sphere'),
      lod: int.min(0).max(3).optional(),
      area: z.string().optional(),
      bbox: z.string().optional(),
      at: z.string().optional(),
      version: z.string().optional(),
    }),
    response: z.object({
      version: z.string(),
      counts: z.object({ items: int, links: int }),
      nodes: z.array(r.MapNode),
      clusters: z.array(
        z.object({
          id: z.string(),
          parent: z.string(),
          kind: z.string(),
          count: int,
          x: z.number(),
          y: z.number(),
        }),
      ),
      edges: z.array(z.object({ s: z.string(), t: z.string(), type: z.string() })),
    }),
  })),
  getMapTimeline: route('GET', '/v1/map/timeline', 'Map', 'Daily frames for growth replay.', () => ({
    query: z.object({
      from: z.string().optional(),
      to: z.string().optional(),
      bucket: z.literal('day').optional(),
    }),
    response: z.object({
      baseVersion: z.string(),
      frames: z.array(
        z.object({
          day: date,
          add: z.array(z.string()),
          change: z.array(z.string()),
          remove: z.array(z.string()),
          runs: z.array(z.string()),
        }),
      ),
    }),
  })),
  getMapNode: route('GET', '/v1/map/node/:id', 'Map', 'The side card for a node.', () => ({
    params: byText,
    response: z.object({
      id: z.string(),
      kind: r.MapNode.shape.kind,
      title: z.string(),
      now: z.string(),
      history: z.array(z.object({ text: z.string(), when: z.string() })),
      source: r.SourceRef.nullable(),
      originLabel: z.string().nullable(),
      link: r.ItemLink.nullable(),
      note: z.string().nullable(),
    }),
  })),

  // Add
  uploadSource: route(
    'POST',
    '/v1/sources/upload',
    'Add',
    'Upload a file (kept in storage under the tenant key).',
    () => ({
      body: r.FileContent.extend({ areaId: uuid.optional(), captureFile: uuid.optional() }),
      response: r.IngestJob,
    }),
  ),
  addLink: route('POST', '/v1/sources/link', 'Add', 'Paste a link.', () => ({
    body: z.object({ url: z.string() }),
    response: r.IngestJob,
  })),
  saveCapture: route(
    'POST',
    '/v1/captures',
    'Add',
    'Save a page, a selection, a kept page or a chat from the browser as a short summary with the link, into To check.',
    () => ({
      body: z.object({
        kind: z.enum(['page', 'selection', 'kept', 'chat']),
        url: z.string().min(1),
        title: z.string().max(500).default(''),
        text: z.string(),
        projectId: uuid.optional(),
        chat: z.object({ tool: z.enum(['chatgpt', 'claude']), turns: int.min(0) }).optional(),
        capturedAt: dateTime.optional(),
      }),
      response: z.object({
        id: uuid,
        kind: z.enum(['page', 'selection', 'kept', 'chat']),
        url: z.string(),
        title: z.string(),
        automatic: z.boolean(),
        repeated: z.boolean(),
        message: z.string(),
        memories: z.array(r.Memory),
        reviewGroupId: uuid.nullable(),
        sourceId: uuid.nullable(),
        autoPages: r.AutoPages,
      }),
    }),
  ),
  getIngestJob: route('GET', '/v1/ingest/:id', 'Add', 'Reading… then what it found.', () => ({
    params: byId,
    response: r.IngestJob,
  })),
  getJob: route('GET', '/v1/jobs/:id', 'Add', 'A job and how far along it is.', () => ({
    params: byId,
    response: r.Job,
  })),
  createUpload: route(
    'POST',
    '/v1/uploads',
    'Add',
    'Ask where to send a file (the bytes go straight to storage).',
    () => ({
      body: z.object({
        kind: r.UploadKind,
        fileName: z.string().min(1),
        contentType: z.string(),
        bytes: int.min(0),
        areaId: uuid.optional(),
        projectId: uuid.optional(),
        title: z.string().optional(),
        provider: r.UploadProvider.optional(),
        sha256: z
          .string()
          .regex(/^[0-9a-f]{64}$/)
          .optional(),
        captureFile: uuid.optional(),
      }),
      response: r.UploadPlan,
    }),
  ),
  uploadParts: route(
    'POST',
    '/v1/uploads/:id/parts',
    'Add',
    'Fresh URLs for parts of an upload, to carry on or retry.',
    () => ({
      params: byId,
      body: z.object({ parts: z.array(int.min(1)).min(1).max(64) }),
      response: z.object({ parts: z.array(r.PartUrl) }),
    }),
  ),
  completeUpload: route(
    'POST',
    '/v1/uploads/:id/complete',
    'Add',
    'The bytes are there: check them and start reading.',
    () => ({
      params: byId,
      body: z.object({ parts: z.array(r.DonePart).optional() }),
      response: r.Job,
    }),
  ),
  readImportPages: route(
    'POST',
    '/v1/jobs/:id/pages',
    'Add',
    'Also read the pages in some folders of a bookmarks import: up to 50 an import, each counted as a page kept today.',
    () => ({
      params: byId,
      body: z.object({ folders: z.array(z.string().min(1)).min(1).max(1000) }),
      response: z.object({ job: r.Job, queued: int, autoPages: r.AutoPages }),
    }),
  ),
  listConnectors: route('GET', '/v1/connectors', 'Add', 'Your apps.', () => ({
    response: z.object({ connectors: z.array(r.Connector) }),
  })),
  startConnectorSession: route(
    'POST',
    '/v1/connectors/:id/session',
    'Add',
    'Start signing in to an app (a token for the sign-in window; none when the app needs no sign-in).',
    () => ({
      params: byText,
      response: z.object({
        session: z.object({ token: z.string(), expiresAt: dateTime }).nullable(),
      }),
    }),
  ),
  connectConnector: route('POST', '/v1/connectors/:id/connect', 'Add', 'Connect an app.', () => ({
    params: byText,
    response: z.object({ connector: r.Connector, job: r.IngestJob }),
  })),
  syncConnector: route('POST', '/v1/connectors/:id/sync', 'Add', 'Update an app now.', () => ({
    params: byText,
    response: z.object({ connector: r.Connector, job: r.IngestJob }),
  })),
  disconnectConnector: route(
    'POST',
    '/v1/connectors/:id/disconnect',
    'Add',
    'Disconnect an app.',
    () => ({ params: byText, response: z.object({ connector: r.Connector }) }),
  ),
  listSources: route(
    'GET',
    '/v1/sources',
    'Add',
    'Your sources: uploads, links, chat exports and recordings, counted.',
    () => ({
      response: z.object({
        sources: z.array(
          z.object({
            key: z.enum(['file', 'web', 'export', 'import', 'rec']),
            counts: r.SourceCounts,
            lastAt: dateTime.nullable(),
          }),
        ),
      }),
    }),
  ),
  listSourceItems: route(
    'GET',
    '/v1/sources/:id/items',
    'Add',
    'What one source brought in, newest first: a connected app (drive, gmail…) or file, web, export, rec.',
    () => ({
      params: byText,
      query: z.object({ cursor: z.string().optional() }),
      response: z.object({
        items: z.array(
          r.SourceRef.extend({
            kept: int,
            toCheck: int,
            preview: r.PreviewLink.nullable(),
            durationS: int.nullable().optional(),
            project: r.ProjectRef.nullable().optional(),
            area: r.AreaRef.optional(),
            canMove: z.boolean().default(false),
          }),
        ),
        nextCursor: z.string().nullable(),
      }),
    }),
  ),
  moveSourceArea: route(
    'PATCH',
    '/v1/sources/:id/area',
    'Add',
    'Move sources and what came from them to another area.',
    () => ({
      params: byId,
      body: z.object({ areaId: uuid, alsoIds: z.array(uuid).max(99).optional() }),
      response: r.AreaCounts,
    }),
  ),

  // Company
  listMembers: route('GET', '/v1/company/members', 'Company', 'Members and roles.', () => ({
    response: z.object({
      members: z.array(r.Member),
      seats: z.object({ used: int, total: int }),
      plan: r.PlanId,
    }),
  })),
  inviteMember: route('POST', '/v1/company/invites', 'Company', 'Invite.', () => ({
    body: z.object({ email: z.string(), role: r.MemberRole }),
    response: z.object({ id: uuid, email: z.string(), role: r.MemberRole }),
  })),
  updateMember: route('PATCH', '/v1/company/members/:id', 'Company', 'Change role.', () => ({
    params: byId,
    body: z.object({ role: r.MemberRole }),
    response: z.object({ member: r.Member }),
  })),
  removeMember: route('DELETE', '/v1/company/members/:id', 'Company', 'Remove a member.', () => ({
    params: byId,
    response: r.Ok,
  })),
  listInvites: route('GET', '/v1/company/invites', 'Company', 'Invites not yet accepted.', () => ({
    response: z.object({
      invites: z.array(
        z.object({
          id: uuid,
          email: z.string(),
          role: r.MemberRole,
          invitedBy: z.string().nullable(),
          expiresAt: dateTime.nullable(),
        }),
      ),
    }),
  })),
  revokeInvite: route('DELETE', '/v1/company/invites/:id', 'Company', 'Revoke an invite.', () => ({
    params: byId,
    response: r.Ok,
  })),
  leaveCortel: route('POST', '/v1/company/leave', 'Company', 'Leave this company cortel.', () => ({
    response: r.Session,
  })),
  getChangeHistory: route('GET', '/v1/company/history', 'Company', 'Admin change history.', () => ({
    response: z.object({
      entries: z.array(
        z.object({
          at: dateTime,
          person: r.PersonRef,
          action: z.string(),
          category: z.string(),
        }),
      ),
    }),
  })),
  getSignIn: route(
    'GET',
    '/v1/company/sign-in',
    'Company',
    'Sign-in: Google, Microsoft, two-step, SSO and SCIM.',
    () => ({ response: r.SignInSettings }),
  ),
  updateSignIn: route(
    'PATCH',
    '/v1/company/sign-in',
    'Company',
    'Change sign-in; SSO and SCIM open the admin portal.',
    () => ({
      body: z.object({
        google: z.boolean().optional(),
        microsoft: z.boolean().optional(),
        twoStep: z.boolean().optional(),
        saml: z.boolean().optional(),
        scim: z.boolean().optional(),
      }),
      response: r.SignInSettings,
    }),
  ),

  // Early access
  ingestEarlyAccess: route(
    'POST',
    '/v1/early-access',
    'Early access',
    'Save a request from the marketing site (server to server, with the x-waitlist-secret header).',
    () => ({
      body: z.object({
        email: z.email().max(254),
        list: earlyAccessList,
        name: trimmed(0, 120).optional(),
        source: trimmed(0, 60).optional(),
        role: trimmed(0, 60).optional(),
        teamSize: trimmed(0, 60).optional(),
        tools: z.array(trimmed(0, 60)).max(20).optional(),
        news: z.boolean().optional(),
      }),
      response: r.Ok,
    }),
  ),
  listEarlyAccess: route(
    'GET',
    '/v1/admin/early-access',
    'Early access',
    'Requests, newest first (admins only).',
    () => ({
      query: z.object({
        status: z.enum(['pending', 'approved', 'all']).default('pending'),
        limit: int.min(1).max(200).default(50),
        offset: int.min(0).default(0),
      }),
      response: z.object({
        requests: z.array(
          z.object({
            email: z.string(),
            list: earlyAccessList,
            name: z.string().nullable(),
            source: z.string().nullable(),
            role: z.string().nullable(),
            teamSize: z.string().nullable(),
            aiTools: z.array(z.string()),
            createdAt: dateTime,
            status: z.enum(['pending', 'approved']),
            approvedAt: dateTime.nullable(),
            emailed: z.boolean(),
          }),
        ),
        total: int,
      }),
    }),
  ),
  approveEarlyAccess: route(
    'POST',
    '/v1/admin/early-access/approve',
    'Early access',
    'Invite the email and send the welcome email; a repeat changes nothing (admins only).',
    () => ({ body: z.object({ email: z.email() }), response: r.EarlyAccessResult }),
  ),
  resendEarlyAccessInvite: route(
    'POST',
    '/v1/admin/early-access/resend',
    'Early access',
    'Send the welcome email again to an approved email (admins only).',
    () => ({ body: z.object({ email: z.email() }), response: r.EarlyAccessResult }),
  ),

  // Dev
  devOutbox: route('GET', '/dev/outbox', 'Dev', 'Email outbox.', () => ({
    response: z.object({
      emails: z.array(
        z.object({
          id: uuid,
          to: z.string(),
          subject: z.string(),
          body: z.string(),
          createdAt: dateTime,
        }),
      ),
    }),
  })),
  devCheckout: route('GET', '/dev/checkout/:id', 'Dev', 'Local "test paid" checkout.', () => ({
    params: byId,
    response: r.Checkout,
  })),
  devPay: route('POST', '/dev/checkout/:id/pay', 'Dev', 'Mark a test checkout paid.', () => ({
    params: byId,
    response: r.Checkout,
  })),
} as const;

export type Routes = typeof routes;
export type RouteName = keyof Routes;

/** Every route name, in table order. */
export const routeNames = Object.keys(routes) as RouteName[];
