// What the first run is made of: its stages and their titles, the tools, apps and areas it offers,
// the three questions, and the small rules around them (the name taken from an e-mail address,
// the minutes left, where a reload starts).
import { appOf } from '../../../api/catalogue';
import type { CortelKind } from '../../../api/records';
import { list } from '../../../kit/format';

export type Stage = 'account' | 'who' | 'tools' | 'about' | 'areas' | 'bring' | 'connect';

export const STAGE_TITLES: Record<Stage, string> = {
  account: 'Create your account',
  who: 'Who it is for',
  tools: 'Your tools',
  about: 'About you',
  areas: 'Your areas',
  bring: 'Bring in what you know',
  connect: 'Connect your AI',
};

/** The dots each stage starts the drawing with. */
export const STAGE_DOTS: Record<Stage, number> = { account: 0, who: 12, tools: 16, about: 26, areas: 34, bring: 40, connect: 48 };

/** A company cortel picks its areas; a personal one brings things in from its apps. */
export function stagesFor(kind: CortelKind | null): Stage[] {
  return ['account', 'who', 'tools', 'about', kind === 'company' ? 'areas' : 'bring', 'connect'];
}

/** "About {m} minutes left" on step k of n. */
export function minutesLeft(k: number, n: number): number {
  return Math.max(1, 10 - Math.round(((k - 1) / Math.max(1, n - 1)) * 8));
}

/** A name made from an e-mail's local part: "jane.doe+work@x.com" gives "Jane Doe Work". */
export function nameFromEmail(email: string): string {
  const local = email.split('@')[0] ?? '';
  const words = local.split(/[._+-]/).filter((word) => word !== '');
  if (words.length === 0) return email;
  return words.map((word) => word.charAt(0).toUpperCase() + word.slice(1)).join(' ');
}

export const AI_TOOLS = ['gpt', 'claude'] as const;
export const CODING_TOOLS = ['cc', 'cursor', 'vscode', 'codex', 'gemini'] as const;
const APPS = ['drive', 'gmail', 'notion', 'slack', 'jira', 'obsidian'];
const MICROSOFT_APPS = ['outlook', 'onedrive', 'sharepoint', 'teams'];
export const CODING_APP = 'github';

export function appsOffered(microsoft365: boolean): string[] {
  return microsoft365 ? [...APPS, ...MICROSOFT_APPS] : APPS;
}

export const TOOL_LINES: Record<string, string> = {
  gpt: 'On the web, with a paid plan',
  claude: 'Web and desktop, any plan',
  cc: 'In your terminal',
  cursor: 'Code editor',
  vscode: 'Code editor, with Copilot',
  codex: 'CLI, IDE and app',
  gemini: 'In your terminal',
  drive: 'Docs, sheets, files',
  gmail: 'Email you label',
  notion: 'Pages and databases',
  slack: 'Channels you pick',
  jira: 'Issues and sprints',
  obsidian: 'A notes folder on this computer',
  github: 'Repos and pull requests',
  outlook: 'Email and calendar',
  onedrive: 'Your files',
  sharepoint: 'Team sites and libraries',
  teams: 'Chats and channels',
};

export const toolName = (id: string) => appOf(id).name;

export interface AreaChoice {
  slug: string;
  name: string;
  line: string;
}

export const AREAS: readonly AreaChoice[] = [
  { slug: 'clients', name: 'Clients', line: 'Customers, contracts, work' },
  { slug: 'product', name: 'Product', line: 'What you make or sell' },
  { slug: 'company', name: 'Company', line: 'Team, hiring, money' },
  { slug: 'growth', name: 'Growth', line: 'Pricing, marketing' },
];
export const AREAS_AT_FIRST = ['clients', 'company'];

export const QUESTIONS = [
  { key: 'a1', label: 'What do you do?', placeholder: 'e.g. I run a small finance practice and look after five companies part-time.' },
  { key: 'a2', label: 'What are you working on right now?', placeholder: 'e.g. A client’s Q3 forecast, a board pack, my own VAT return' },
  { key: 'a3', label: 'How should AI help you?', placeholder: 'e.g. Remember what my clients and I agreed, so I never explain twice.' },
] as const;

/** The kinds (0 decision, 1 status, 2 preference, 3 fact, 4 lesson) each answer feeds. */
const ANSWER_KINDS: readonly (readonly number[])[] = [[3], [1, 0], [2, 4]];
const KIND_WORDS = ['decisions', 'status', 'preferences', 'facts', 'lessons'];

/** The kinds the answered questions feed, in kind order. */
export function answeredKinds(answers: readonly string[]): number[] {
  const fed = new Set(answers.flatMap((answer, k) => (answer.trim() === '' ? [] : (ANSWER_KINDS[k] ?? []))));
  return [0, 1, 2, 3, 4].filter((kind) => fed.has(kind));
}

export const kindWords = (kinds: readonly number[]) => list(kinds.map((kind) => KIND_WORDS[kind] ?? ''));

export const TEST_SENTENCE = 'Remember that my VAT return is due 7 November.';

/** What the address asks the first run to start with; read once. */
export interface StartAsks {
  step: number;
  kind: CortelKind | null;
  tools: string[];
  apps: string[];
  tool: string | null;
  sub: number;
  plan: 'paid' | 'free' | null;
}

export function startAsks(search: string): StartAsks {
  const query = new URLSearchParams(search);
  const ids = (key: string) => (query.get(key) ?? '').split(',').map((id) => id.trim()).filter((id) => id !== '');
  const whole = (key: string) => {
    const value = Number.parseInt(query.get(key) ?? '', 10);
    return Number.isFinite(value) && value >= 1 ? value : 1;
  };
  const step = whole('step');
  const asked = query.get('kind');
  const kind = asked === 'personal' || asked === 'company' ? asked : step > 2 ? 'personal' : null;
  const plan = query.get('plan');
  return {
    step,
    kind,
    tools: ids('tools'),
    apps: ids('apps'),
    tool: query.get('tool'),
    sub: whole('sub'),
    plan: plan === 'paid' || plan === 'free' ? plan : null,
  };
}

/** "One tool" or "3 tools". */
export const counted = (count: number, word: string) => (count === 1 ? `One ${word}` : `${count} ${word}s`);
