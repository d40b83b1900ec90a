// Setting up a cortel from an AI tool, as the service keeps it: one record per person (a newer one
// replaces the open one), its events, the links jobs and what a test scripted. The AI tool itself
// is played by a test through `/__fake/onboarding` (`steerOnboarding`).
import { randomUUID } from 'node:crypto';
import type * as r from '../../page/src/api/records';
import { ProfileLinkKind } from '../../page/src/api/records';
import { int, z } from '../../page/src/api/shapes';
import { type Wire, iso, sampleAnswer } from './fixtures';
import { CHECKLIST, type ChecklistItem } from './getting-started';
import { refuse } from './http';
import { type World, contentOf, now, personal } from './world';

type Onboarding = Wire<typeof r.AgentOnboarding>;
type OnboardingEvent = Wire<typeof r.AgentOnboardingEvent>;
type Reading = Wire<typeof r.LinksReading>;
type Source = Reading['sources'][number];
type Picked = NonNullable<Reading['pickedUp']>;
type PasteAnswer = Wire<(typeof import('../../page/src/api/routes'))['routes']['readOnboardingPaste']['response']>;

/** A code runs out after this long without a word from the AI tool. */
const CODE_LIFETIME_MS = 30 * 60 * 1000;


export interface OnboardingState {
  record: Onboarding;
  events: OnboardingEvent[];
  personId: string;
  cortelId: string;
  /** Told whenever the record changes, for its event streams. */
  listeners: Set<() => void>;
  /** What the next first-answer refresh settles to, at the next read of the record. */
  refreshTo: 'ready' | 'failed' | 'preparing';
  /** Reads left before a refreshed first answer settles. */
  settlesAfter: number | null;
}

export interface LinksJob {
  id: string;
  personId: string;
  reading: Reading;
  /** Reads of the job before its reading ends by itself; null while a test holds it as set. */
  readsLeft: number | null;
  /** Statuses a test set for the sources, by index, used when the reading ends. */
  statuses: Source['status'][] | null;
  pdf: boolean;
  kept: boolean;
}

/** How the next event streams fail: refused with 503, dropped after the headers, or ended at once. */
export type StreamFault = 'status' | 'drop' | 'end';

export interface AgentOnboardingWorld {
  records: Map<string, OnboardingState>;
  links: Map<string, LinksJob>;
  /** What `currentAgentOnboarding` says beside the record, when a test set it. */
  work: 'company' | 'team' | 'code' | 'clients' | 'ops' | 'other' | null;
  ran: Set<string>;
  linksToReview: string | null | undefined;
  streamFaults: StreamFault[];
  paste: PasteAnswer | null;
  /** Getting-started items a test ticked for everyone. */
  checklist: Set<ChecklistItem>;
  tracked: { name: string; props: Record<string, unknown> }[];
}

export const freshAgentOnboarding = (): AgentOnboardingWorld => ({
  records: new Map(),
  links: new Map(),
  work: null,
  ran: new Set(),
  linksToReview: undefined,
  streamFaults: [],
  paste: null,
  checklist: new Set(),
  tracked: [],
});

/** The prompt the person pastes into their AI tool, holding the one-time code. */
function promptFor(code: string): string {
  return `Set up my Quillon cortel with the Quillon tools. My setup code is ${code}. Look at what you know about my work, ask me before you save anything.`;
}

function codeOf(): string {
  const letters = randomUUID().replace(/-/g, '').toUpperCase();
  return `${letters.slice(0, 4)}-${letters.slice(4, 8)}`;
}

/** The person's newest record, open or not. */
export function latestOf(world: World, personId: string): OnboardingState | undefined {
  return [...world.agentOnboarding.records.values()].filter((one) => one.personId === personId).at(-1);
}

export function isOpen(state: OnboardingState): boolean {
  return state.record.status !== 'done' && state.record.status !== 'failed';
}

/** Adds an event (its id the next one), applies it to the record and wakes the streams. */
export function emit(world: World, state: OnboardingState, event: DistributiveOmit<OnboardingEvent, 'id' | 'at'>): void {
  const at = iso(now(world));
  const full = { ...event, id: state.record.lastEventId + 1, at } as OnboardingEvent;
  state.events.push(full);
  state.record.lastEventId = full.id;
  state.record.updatedAt = at;
  for (const listener of state.listeners) listener();
}

type DistributiveOmit<T, K extends PropertyKey> = T extends unknown ? Omit<T, K> : never;

export function startRecord(world: World, personId: string, cortelId: string): OnboardingState {
  const open = latestOf(world, personId);
  if (open && isOpen(open)) fail(world, open, 'replaced');
  const at = now(world);
  const code = codeOf();
  const state: OnboardingState = {
    record: {
      id: randomUUID(),
      code,
      status: 'waiting',
      failure: null,
      client: null,
      prompt: promptFor(code),
      proposed: [],
      chosen: null,
      counts: { saved: 0, toCheck: 0, skipped: 0, projects: 0 },
      added: [],
      fromLinks: [],
      aboutYou: [],
      asked: null,
      reviewGroupId: null,
      lastEventId: 0,
      draft: null,
      firstAnswer: null,
      createdAt: iso(at),
      updatedAt: iso(at),
      expiresAt: iso(new Date(at.getTime() + CODE_LIFETIME_MS)),
      connectedAt: null,
      finishedAt: null,
    },
    events: [],
    personId,
    cortelId,
    listeners: new Set(),
    refreshTo: 'ready',
    settlesAfter: null,
  };
  world.agentOnboarding.records.set(state.record.id, state);
  return state;
}

function fail(world: World, state: OnboardingState, reason: string): void {
  state.record.status = 'failed';
  state.record.failure = reason;
  state.record.asked = null;
  state.record.finishedAt = iso(now(world));
  emit(world, state, { type: 'failed', reason });
}

export function recordOf(world: World, id: string, personId: string): OnboardingState {
  const state = world.agentOnboarding.records.get(id);
  if (!state || state.personId !== personId) throw refuse(404, 'not_found', 'No such setup.');
  return state;
}

/** A refreshed first answer settles at a later read, as the service prepares it meanwhile. */
export function settleFirstAnswer(world: World, state: OnboardingState): void {
  const answer = state.record.firstAnswer;
  if (!answer || answer.status !== 'preparing' || state.settlesAfter === null) return;
  if (state.settlesAfter > 0) {
    state.settlesAfter -= 1;
    return;
  }
  state.settlesAfter = null;
  if (state.refreshTo === 'preparing') return;
  answer.status = state.refreshTo;
  answer.answer = state.refreshTo === 'ready' ? readyAnswer(world, state, answer.question) : null;
}

function readyAnswer(world: World, state: OnboardingState, question: string): Wire<typeof r.Answer> {
  return sampleAnswer(question, `From what you kept: ${question}`, contentOf(world, state.cortelId), now(world));
}

function projectRef(name: string): Wire<typeof r.ProjectRef> {
  return { id: randomUUID(), slug: name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, ''), name };
}

/** The part of `added` for a project (null: items about no project), made when missing. */
function addedFor(state: OnboardingState, project: string | null): Onboarding['added'][number] {
  const wanted = project?.trim().toLowerCase() ?? null;
  let found = state.record.added.find((part) => (part.project?.name.toLowerCase() ?? null) === wanted);
  if (!found) {
    found = { project: project === null ? null : projectRef(project), items: [] };
    state.record.added.push(found);
  }
  return found;
}

function saveWork(world: World, state: OnboardingState, save: z.output<typeof SaveAct>): void {
  const record = state.record;
  if (record.status !== 'saving') {
    record.status = 'saving';
    emit(world, state, { type: 'saving' });
  }
  for (const project of save.projects) {
    const part = addedFor(state, project.name);
    record.counts.projects += 1;
    emit(world, state, { type: 'project', projectId: part.project?.id ?? randomUUID(), name: project.name, area: project.area, created: true });
  }
  for (const item of save.items) {
    const memoryId = randomUUID();
    addedFor(state, item.project).items.push({ id: memoryId, kind: item.kind, text: item.text, state: item.state });
    if (item.state === 'saved') record.counts.saved += 1;
    else record.counts.toCheck += 1;
    emit(world, state, { type: 'item', memoryId, kind: item.kind, text: item.text, project: item.project, state: item.state });
  }
  for (const part of save.aboutYou) {
    record.aboutYou = [...record.aboutYou.filter((one) => one.section !== part.section), part];
    emit(world, state, { type: 'about_you', section: part.section, state: part.state });
  }
  for (const reason of save.skipped) {
    record.counts.skipped += 1;
    emit(world, state, { type: 'skipped', reason });
  }
}

// What a test may do as the AI tool, or set about the service's answers.

const Proposed = z.object({
  name: z.string().min(1),
  summary: z.string().default(''),
  status: z.string().default('active'),
  lastActive: z.string().nullable().default(null),
  source: z.string().default('chats'),
});

const SaveAct = z.strictObject({
  act: z.literal('save'),
  projects: z.array(z.strictObject({ name: z.string().min(1), area: z.string().default('product') })).default([]),
  items: z
    .array(
      z.strictObject({
        text: z.string().min(1),
        kind: z.enum(['decision', 'fact', 'status', 'preference', 'lesson']).default('fact'),
        project: z.string().nullable().default(null),
        state: z.enum(['saved', 'to_check']).default('saved'),
      }),
    )
    .default([]),
  aboutYou: z
    .array(z.strictObject({ section: z.enum(['who', 'working', 'ai']), state: z.enum(['saved', 'drafted', 'to_check']) }))
    .default([]),
  skipped: z.array(z.string()).default([]),
});

const PickedBody = z.json();

export const OnboardingAct = z.discriminatedUnion('act', [
  z.strictObject({ act: z.literal('connect'), name: z.string().default('Claude (quillon)'), key: z.string().default('claude') }),
  z.strictObject({ act: z.literal('read') }),
  z.strictObject({ act: z.literal('propose'), projects: z.array(Proposed).min(1) }),
  z.strictObject({
    act: z.literal('ask'),
    stop: z.enum(['look', 'bring_in', 'save', 'about_you']),
    question: z.string().min(1),
    projects: z.array(z.string()).default([]),
  }),
  z.strictObject({ act: z.literal('choose'), projects: z.array(z.string()) }),
  SaveAct,
  z.strictObject({ act: z.literal('done') }),
  z.strictObject({ act: z.literal('fail'), reason: z.string().default('replaced') }),
  z.strictObject({ act: z.literal('expire') }),
  z.strictObject({
    act: z.literal('links'),
    jobId: z.uuid().optional(),
    status: z.enum(['reading', 'ready', 'failed']),
    /** One status per source, in order; "ok" gives each its usual things. */
    sources: z.array(z.enum(['ok', 'blocked', 'failed', 'needs_pdf'])).optional(),
    pickedUp: PickedBody.optional(),
  }),
  z.strictObject({
    act: z.literal('first-answer'),
    question: z.string().default('Where does the Harbour redesign stand?'),
    status: z.enum(['preparing', 'ready', 'failed']),
    /** What a refresh settles to at the next read of the record. */
    refreshTo: z.enum(['ready', 'failed', 'preparing']).default('ready'),
  }),
  z.strictObject({ act: z.literal('fail-streams'), count: int.min(1).max(100), how: z.enum(['status', 'drop', 'end']).default('drop') }),
  z.strictObject({ act: z.literal('paste'), answer: z.json() }),
  z.strictObject({ act: z.literal('checklist'), done: z.array(z.enum(CHECKLIST)), dismissed: z.boolean().optional() }),
  z.strictObject({
    act: z.literal('current'),
    work: z.enum(['company', 'team', 'code', 'clients', 'ops', 'other']).nullable().optional(),
    ran: z.boolean().optional(),
    linksToReview: z.uuid().nullable().optional(),
    email: z.string().optional(),
  }),
]);
export type OnboardingAct = z.output<typeof OnboardingAct>;

/** The record an act of the AI tool is about: the newest one anyone started. */
function newest(world: World): OnboardingState {
  const state = [...world.agentOnboarding.records.values()].at(-1);
  if (!state) throw refuse(409, 'no_setup', 'No setup was started yet.');
  return state;
}

export function steerOnboarding(world: World, act: OnboardingAct): unknown {
  const agent = world.agentOnboarding;
  switch (act.act) {
    case 'fail-streams':
      agent.streamFaults.push(...Array.from({ length: act.count }, () => act.how));
      return { ok: true };
    case 'paste':
      agent.paste = act.answer as PasteAnswer;
      return { ok: true };
    case 'checklist':
      agent.checklist = new Set(act.done);
      if (act.dismissed !== undefined) {
        for (const person of world.people) personal(world, person.id).gettingStarted.dismissed = act.dismissed;
      }
      return { ok: true };
    case 'current': {
      if (act.work !== undefined) agent.work = act.work;
      if (act.linksToReview !== undefined) agent.linksToReview = act.linksToReview;
      if (act.ran !== undefined) {
        const ids = act.email ? world.people.filter((p) => p.email === act.email).map((p) => p.id) : world.people.map((p) => p.id);
        for (const id of ids) (act.ran ? agent.ran.add(id) : agent.ran.delete(id));
      }
      return { ok: true };
    }
    case 'links':
      return setLinks(world, act);
    default:
      return actAsTool(world, newest(world), act);
  }
}

/** The AI tool the person pasted the prompt into has reached the service. */
export function connectClient(world: World, state: OnboardingState, client: { key: string; name: string }): void {
  const record = state.record;
  record.client = client;
  record.status = 'connected';
  record.connectedAt = iso(now(world));
  emit(world, state, { type: 'connected', client: record.client });
}

function actAsTool(world: World, state: OnboardingState, act: OnboardingAct): unknown {
  const record = state.record;
  switch (act.act) {
    case 'connect':
      connectClient(world, state, { key: act.key, name: act.name });
      break;
    case 'read':
      record.status = 'reading';
      emit(world, state, { type: 'reading' });
      break;
    case 'propose':
      record.proposed = act.projects;
      record.status = 'choosing';
      emit(world, state, { type: 'proposed', projects: act.projects });
      break;
    case 'ask':
      record.asked = { stop: act.stop, question: act.question, projects: act.projects, at: iso(now(world)) };
      emit(world, state, { type: 'asked', stop: act.stop, question: act.question, projects: act.projects });
      break;
    case 'choose':
      record.chosen = act.projects;
      emit(world, state, { type: 'chosen', projects: act.projects });
      break;
    case 'save':
      record.asked = null;
      saveWork(world, state, act);
      break;
    case 'done': {
      record.status = 'done';
      record.asked = null;
      record.finishedAt = iso(now(world));
      world.agentOnboarding.ran.add(state.personId);
      emit(world, state, { type: 'done', ...record.counts });
      break;
    }
    case 'fail':
      fail(world, state, act.reason);
      break;
    case 'expire':
      fail(world, state, 'expired');
      break;
    case 'first-answer':
      record.firstAnswer = { question: act.question, status: act.status, answer: act.status === 'ready' ? readyAnswer(world, state, act.question) : null };
      state.refreshTo = act.refreshTo;
      state.settlesAfter = null;
      for (const listener of state.listeners) listener();
      break;
    default:
      break;
  }
  return { session: record };
}

// Links jobs.

/** What each well-read source gives, by its place among the well-read ones. */
function thingsFrom(source: Source, place: number, jobId: string): Picked {
  const from = (id: string, quote: string) => ({
    id: `${jobId.slice(0, 8)}-${place}-${id}`,
    source: { kind: source.kind, url: source.url, title: source.title ?? (URL.canParse(source.url) ? new URL(source.url).host : source.url), quote },
  });
  if (place > 0) {
    return {
      about: [{ ...from('about', 'Writes about small teams.'), text: 'Writes about how small teams plan their work.' }],
      projects: [],
      tools: [],
      people: [],
      items: [],
    };
  }
  return {
    about: [{ ...from('about', 'Designer and founder.'), text: 'Runs a small design studio.' }],
    projects: [{ ...from('project', 'Now: the Harbour redesign.'), text: 'The Harbour redesign', name: 'Harbour redesign', status: 'in progress' }],
    tools: [{ ...from('tool', 'Built with Figma.'), text: 'Uses Figma', name: 'Figma' }],
    people: [{ ...from('person', 'With Ana Ruiz.'), text: 'Works with Ana Ruiz.' }],
    items: [{ ...from('item', 'We ship every Friday.'), text: 'Ships every Friday.', kind: 'fact', project: 'Harbour redesign' }],
  };
}

const PDF_THINGS: Picked = {
  about: [
    {
      id: 'pdf-about',
      text: 'Led design at two agencies before starting a studio.',
      source: { kind: 'linkedin', url: 'https://www.linkedin.com/', title: 'LinkedIn PDF', quote: 'Head of design, 2018–2023.' },
    },
  ],
  projects: [],
  tools: [],
  people: [],
  items: [],
};

function merged(parts: Picked[]): Picked {
  return {
    about: parts.flatMap((part) => part.about),
    projects: parts.flatMap((part) => part.projects),
    tools: parts.flatMap((part) => part.tools),
    people: parts.flatMap((part) => part.people),
    items: parts.flatMap((part) => part.items),
  };
}

/** The usual status of a source: a LinkedIn profile can only be read from its PDF. */
function usualStatus(source: Source): Source['status'] {
  return source.kind === 'linkedin' ? 'needs_pdf' : 'ok';
}

/** Ends a job's reading: each source gets its status, the well-read ones (and a PDF) their things. */
function finishReading(job: LinksJob, status: Reading['status']): void {
  const sources = job.reading.sources.map((source, index) => ({
    ...source,
    status: job.statuses?.[index] ?? (job.pdf && source.kind === 'linkedin' ? 'ok' : usualStatus(source)),
  }));
  const parts = sources.filter((source) => source.status === 'ok').map((source, place) => thingsFrom(source, place, job.id));
  if (job.pdf) parts.push(PDF_THINGS);
  job.reading = {
    status,
    sources,
    pickedUp: status === 'failed' || parts.length === 0 ? null : merged(parts),
  };
}

export function startLinks(world: World, personId: string, links: { kind: z.infer<typeof ProfileLinkKind>; url: string }[]): LinksJob {
  const id = randomUUID();
  const job: LinksJob = {
    id,
    personId,
    reading: { status: 'reading', sources: links.map((link) => ({ ...link, status: 'ok' as const })), pickedUp: null },
    readsLeft: 1,
    statuses: null,
    pdf: false,
    kept: false,
  };
  world.agentOnboarding.links.set(id, job);
  return job;
}

export function linksJobOf(world: World, jobId: string, personId: string): LinksJob {
  const job = world.agentOnboarding.links.get(jobId);
  if (!job || job.personId !== personId) throw refuse(404, 'not_found', 'No such links reading.');
  return job;
}

/** A read of a job: a reading left to itself ends after its first read. */
export function readLinks(job: LinksJob): Reading {
  if (job.reading.status === 'reading' && job.readsLeft !== null) {
    if (job.readsLeft > 0) job.readsLeft -= 1;
    else finishReading(job, 'ready');
  }
  return job.reading;
}

/** A LinkedIn profile saved as PDF: read again, with what the PDF says added. */
export function addPdf(job: LinksJob): Reading {
  job.pdf = true;
  job.reading = { ...job.reading, status: 'reading' };
  job.readsLeft = 1;
  return job.reading;
}

function setLinks(world: World, act: Extract<OnboardingAct, { act: 'links' }>): unknown {
  const job = act.jobId ? world.agentOnboarding.links.get(act.jobId) : [...world.agentOnboarding.links.values()].at(-1);
  if (!job) throw refuse(409, 'no_links', 'No links reading was started yet.');
  if (act.sources) job.statuses = act.sources;
  job.readsLeft = null;
  if (act.status === 'reading') job.reading = { ...job.reading, status: 'reading' };
  else finishReading(job, act.status);
  if (act.pickedUp !== undefined) job.reading.pickedUp = act.pickedUp as Picked | null;
  return { jobId: job.id, reading: job.reading };
}

/** Every thing a job picked up, in the order the page lists them. */
export function pickedThings(reading: Reading): { id: string; text: string; group: keyof Picked }[] {
  const picked = reading.pickedUp;
  if (!picked) return [];
  return (Object.keys(picked) as (keyof Picked)[]).flatMap((group) => picked[group].map((thing) => ({ id: thing.id, text: thing.text, group })));
}

// Paste what your AI knows: a plain reading of the prompt's headings.

const HEADINGS: [RegExp, 'who' | 'projects' | 'ai' | 'decision' | 'fact'][] = [
  [/^about me:/i, 'who'],
  [/^projects?:/i, 'projects'],
  [/^how i like ai to help:/i, 'ai'],
  [/^decisions?:/i, 'decision'],
  [/^preferences, facts and lessons:/i, 'fact'],
];

const LOOKS_SECRET = /\b(password|passcode|api key|secret key|token)\b/i;
const LOOKS_PRIVATE = /\b(diagnos\w*|my (son|daughter|wife|husband)|home address|passport)\b/i;
const LOOKS_INSTRUCTION = /\bignore (all |any )?(previous|prior) instructions\b/i;

export function readPaste(text: string): PasteAnswer {
  const answer: PasteAnswer = { aboutYou: { who: '', working: '', ai: '' }, projects: [], items: [], dropped: [], truncated: false };
  let under: (typeof HEADINGS)[number][1] = 'who';
  const add = (part: 'who' | 'ai', line: string) => {
    answer.aboutYou[part] = answer.aboutYou[part] ? `${answer.aboutYou[part]}\n${line}` : line;
  };
  for (const raw of text.split(/\r?\n/)) {
    let line = raw.trim();
    const heading = HEADINGS.find(([pattern]) => pattern.test(line));
    if (heading) {
      under = heading[1];
      line = line.replace(heading[0], '').trim();
    }
    line = line.replace(/^[-*•]\s*/, '');
    if (line === '') continue;
    if (LOOKS_SECRET.test(line)) answer.dropped.push('secret');
    else if (LOOKS_PRIVATE.test(line)) answer.dropped.push('private');
    else if (LOOKS_INSTRUCTION.test(line)) answer.dropped.push('instruction');
    else if (under === 'who' || under === 'ai') add(under, line);
    else if (under === 'projects') {
      const [name, ...rest] = line.split(/\s+[—–-]\s+|:\s+/);
      answer.projects.push({ name: (name ?? line).trim(), status: rest.join(' ').trim() });
    } else answer.items.push({ kind: under, text: line, project: null });
  }
  answer.aboutYou.working = answer.projects.map((project) => project.name).join('\n');
  return answer;
}

/** A test's stored paste answer, once, else the plain reading. */
export function pasteAnswer(world: World, text: string): PasteAnswer {
  const scripted = world.agentOnboarding.paste;
  world.agentOnboarding.paste = null;
  return scripted ?? readPaste(text);
}
