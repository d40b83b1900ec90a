// Small sample records of what the service keeps about a cortel's people and settings: the about
// page, saved instructions, routines, invites, who sees which shared area, sign-in options and the
// change history; and what it keeps apart from any cortel (connected browsers, early-access
// requests). Ids are derived from names, as the rest of the samples.
import type * as r from '../../page/src/api/records';
import type { Routes } from '../../page/src/api/routes';
import type { z } from '../../page/src/api/shapes';
import { type Cortel, type Person, type Wire, iso, personRef, stableId } from './fixtures';

type Answer<N extends keyof Routes> = z.input<Routes[N]['response']>;

export type Invite = Answer<'listInvites'>['invites'][number];
export type Grant = Answer<'getAreaAccess'>['grants'][number];
export type HistoryEntry = Answer<'getChangeHistory'>['entries'][number];
export type Browser = Answer<'listBrowsers'>['browsers'][number];
export type EarlyAccessRequest = Answer<'listEarlyAccess'>['requests'][number];

export interface AccountContent {
  book: Wire<typeof r.BookSection>[];
  skills: Wire<typeof r.Skill>[];
  routines: Wire<typeof r.Routine>[];
  invites: Invite[];
  /** The grants of each shared area, by the area's id. */
  grants: Record<string, Grant[]>;
  signIn: Wire<typeof r.SignInSettings>;
  history: HistoryEntry[];
}

export function sampleAccount(cortel: Cortel, owner: Person, now: Date, work: Wire<typeof r.AreaRef>): AccountContent {
  const id = (name: string) => stableId(cortel.id, name);
  const at = iso(new Date(now.getTime() - 3_600_000));
  const by = personRef(owner);
  const section = (slug: string, title: string, body: string) => ({
    id: id(`book/${slug}`),
    slug,
    title,
    body,
    editedLabel: `${by.short}, yesterday`,
    editedAt: at,
    version: 1,
    guessed: false,
  });
  const routine = (slug: string, name: string, type: 'active' | 'passive', when: string) => ({
    id: id(`routine/${slug}`),
    slug,
    kind: slug,
    name,
    description: `${name} for the whole cortel.`,
    type,
    when,
    schedule: '0 8 * * 1',
    enabled: true,
    status: 'ok' as const,
    note: null,
    costLabel: '$0.40 a week',
    lastRunAt: at,
    nextRunAt: null,
    runsWeek: [1, 0, 0, 0, 0, 0, 0],
  });
  const skill = (slug: string, name: string, stale: boolean) => ({
    id: id(`skill/${slug}`),
    slug,
    name,
    area: work,
    description: `When I ask for my ${name.toLowerCase()}`,
    body: `# ${name}\n\nThree short parts: done, next, stuck.`,
    version: 1,
    uses: stale ? 0 : 4,
    lastUsedAt: stale ? null : at,
    by,
    approved: true,
    agents: stale ? [] : ['cc'],
    stale,
  });
  return {
    book: [
      section('work', 'How I work', 'I plan on Mondays [1] and write in the mornings.\n- Short meetings\n- Written updates [2]'),
      section('people', 'People', 'Tomás leads the design reviews. [3]'),
    ],
    skills: [skill('weekly', 'Weekly update', false), skill('retro', 'Retro notes', true)],
    routines: [routine('digest', 'Morning digest', 'active', 'Every weekday at 8:00'), routine('tidy', 'Tidy duplicates', 'passive', 'Every night')],
    invites: [],
    grants: {},
    signIn: signInSettings(cortel),
    history: [
      { at, person: by, action: 'Invited tomas@example.com as a member', category: 'people' },
      { at, person: by, action: 'Turned on Google sign-in', category: 'sign-in' },
    ],
  };
}

/** The sign-in options a cortel starts with: Google on, the rest off. */
function signInSettings(cortel: Cortel): Wire<typeof r.SignInSettings> {
  const option = (key: Wire<typeof r.SignInSettings>['options'][number]['key'], title: string, on: boolean, needsPlan: Wire<typeof r.PlanId> | null = null) => ({
    key,
    title,
    description: `${title} for everyone in ${cortel.name}.`,
    on,
    status: on ? ('on' as const) : ('off' as const),
    locked: false,
    needsPlan,
    available: true,
  });
  return {
    options: [
      option('google', 'Google', true),
      option('microsoft', 'Microsoft', false),
      option('two_step', 'Two-step sign-in', false),
      option('saml', 'SAML single sign-on', false, 'business'),
      option('scim', 'SCIM provisioning', false, 'business'),
      option('region', 'Data region', true),
    ],
    domain: null,
    region: 'eu',
    portalUrl: null,
  };
}

/** What a new cortel keeps about its people and settings: nothing written, invited or changed yet. */
export function emptyAccount(cortel: Cortel): AccountContent {
  return { book: [], skills: [], routines: [], invites: [], grants: {}, signIn: signInSettings(cortel), history: [] };
}

export function sampleBrowsers(now: Date): Browser[] {
  const at = (hours: number) => iso(new Date(now.getTime() - hours * 3_600_000));
  return [
    { id: stableId('browser', 'firefox'), name: 'Firefox on Linux', signedInAt: at(48), lastUsedAt: at(1), current: false },
    { id: stableId('browser', 'unnamed'), name: null, signedInAt: at(200), lastUsedAt: null, current: false },
  ];
}

/** `count` early-access requests, the newest first, one a minute. */
export function sampleEarlyAccess(now: Date, count: number): EarlyAccessRequest[] {
  return Array.from({ length: count }, (_, n) => ({
    email: `person${n + 1}@example.org`,
    list: 'early-access' as const,
    name: n % 2 === 0 ? `Person ${n + 1}` : null,
    source: 'website',
    role: 'Engineer',
    teamSize: '2-10',
    aiTools: n % 3 === 0 ? [] : ['Claude Code', 'Cursor'],
    createdAt: iso(new Date(now.getTime() - n * 60_000)),
    status: 'pending' as const,
    approvedAt: null,
    emailed: false,
  }));
}
