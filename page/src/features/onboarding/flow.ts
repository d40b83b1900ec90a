// The agent onboarding's steps, the choices it offers, and what each step is handed by the page
// around it. The page around (AgentOnboarding.tsx) owns the followed record, the history entries and
// the draft; a step reads the flow's state, changes it with `update` and moves on with `go`.
import type { ApiClient } from '../../api/client';
import type { AgentOnboarding, LinksReading, ProfileLink, ProfileLinkKind, Session } from '../../api/records';
import type { ToolId } from '../../domain/tool-guides';
import type { DeskPart } from './desk-merge';

export const STEPS = ['start', 'links', 'tool', 'live', 'picked', 'ask', 'quick', 'paste'] as const;
export type OnboardingStep = (typeof STEPS)[number];

export interface Work {
  id: 'company' | 'team' | 'code' | 'clients' | 'ops' | 'other';
  label: string;
  /** The "who" line of About you; empty for "Something else". */
  who: string;
  projects: readonly string[];
}
export type WorkId = Work['id'];

export const WORKS: readonly Work[] = [
  {
    id: 'company',
    label: 'Running a company',
    who: 'Runs a company.',
    projects: ['A product launch', 'Hiring', 'Fundraising', 'Next quarter’s plan'],
  },
  {
    id: 'team',
    label: 'Leading projects for a team',
    who: 'Leads projects for a team.',
    projects: ['A product launch', 'Next quarter’s plan', 'Hiring', 'A process change'],
  },
  {
    id: 'code',
    label: 'Building software',
    who: 'Builds software.',
    projects: ['The main product', 'A side project', 'A migration', 'Docs'],
  },
  {
    id: 'clients',
    label: 'Working with clients',
    who: 'Works with clients.',
    projects: ['A client project', 'A new proposal', 'A course', 'Hiring'],
  },
  {
    id: 'ops',
    label: 'Running operations',
    who: 'Runs operations.',
    projects: ['A process change', 'Hiring', 'Next quarter’s plan', 'A new supplier'],
  },
  { id: 'other', label: 'Something else', who: '', projects: ['A client project', 'Hiring', 'A side project'] },
];

export interface Style {
  id: 'short' | 'reasons' | 'bullets';
  label: string;
  rule: string;
}
export type StyleId = Style['id'];

export const STYLES: readonly Style[] = [
  { id: 'short', label: 'Short and direct', rule: 'Keep answers short and direct.' },
  { id: 'reasons', label: 'With the reasons', rule: 'Give the reasons behind an answer.' },
  { id: 'bullets', label: 'In bullet points', rule: 'Answer in bullet points.' },
];

/** The AI tools the tool step offers, in order; "other" reads "Another tool". */
export const ONBOARDING_TOOLS: readonly ToolId[] = ['claude', 'cc', 'cursor', 'vscode', 'codex', 'gpt', 'other'];

export interface LinkKindRow {
  id: 'site' | 'company' | 'linkedin' | 'github';
  kind: ProfileLinkKind;
  label: string;
  /** A sample address of the kind: the field's placeholder and the hint of its check. */
  sample: string;
}

export const LINK_ROWS: readonly LinkKindRow[] = [
  { id: 'site', kind: 'website', label: 'Your website', sample: 'https://janedoe.com' },
  { id: 'company', kind: 'website', label: 'Your company’s website', sample: 'https://acme.com' },
  { id: 'linkedin', kind: 'linkedin', label: 'LinkedIn', sample: 'https://www.linkedin.com/in/janedoe' },
  { id: 'github', kind: 'github', label: 'GitHub', sample: 'https://github.com/janedoe' },
];

/** Rows added with "Add another": the first is "Something else", the rest "Another page". */
export const EXTRA_LINK = {
  kind: 'other' as ProfileLinkKind,
  labels: ['Something else', 'Another page'],
  placeholder: 'A blog, a portfolio, a talk',
  sample: 'https://janedoe.com/blog',
};
export const MOST_LINK_ROWS = 6;

export interface ChecklistItem {
  id: 'links' | 'ai_tool' | 'ask' | 'app' | 'to_check';
  title: string;
  line: string;
}

export const CHECKLIST: readonly ChecklistItem[] = [
  {
    id: 'links',
    title: 'Bring in your links',
    line: 'Your website, LinkedIn or GitHub, so Quillon knows what you work on.',
  },
  {
    id: 'ai_tool',
    title: 'Connect an AI tool',
    line: 'ChatGPT, Claude or another AI tool can then find what you save, and save new things here.',
  },
  { id: 'ask', title: 'Ask it something', line: 'Every answer shows where it came from and when.' },
  { id: 'app', title: 'Connect an app', line: 'Gmail, Drive, Notion or Slack, so it comes in by itself.' },
  { id: 'to_check', title: 'Check To check', line: 'Keep what is right, fix what is close, remove the rest.' },
];

/** What the flow remembers across steps; `work`, `style`, `tool`, `links` and `jobId` go into the
 * record's draft on every change of step. */
export interface FlowState {
  work: WorkId | null;
  style: StyleId | null;
  tool: ToolId;
  /** The link rows as typed, empty ones included, in row order. */
  links: ProfileLink[];
  /** A LinkedIn profile saved as PDF, chosen or dropped, not yet sent. */
  pdf: File | null;
  /** The links job of the open record. */
  jobId: string | null;
  /** The links (as sent) whose reading started for the open record, to send them only once. */
  sentLinks: ProfileLink[] | null;
  /** The picked-up things were kept (or the person went on without them). */
  linksKept: boolean;
  /** The record already had a first answer when the flow opened. */
  firstAnswerKept: boolean;
  /** The links step was opened from a review; Continue returns to "picked". */
  fromReview: boolean;
  /** The link row to focus when the links step opens (an "Edit" of the review). */
  focusLink: number | null;
  /** Where "picked" goes on after saving; "ask" when unset. */
  pickedReturn: OnboardingStep | null;
}

/** Parts of the desk a step hands the page around, merged after the record's own. */
export type DeskSource = 'quick' | 'paste' | 'picked' | 'screen';

export interface StepProps {
  client: ApiClient;
  session: Session;
  /** The open onboarding record, followed live; null while none is open. */
  record: AgentOnboarding | null;
  /** The links job's last reading, followed by the page around; null without a job. */
  linksJob: LinksReading | null;
  state: FlowState;
  update: (patch: Partial<FlowState>) => void;
  /** Moves to a step, with a history entry of its own. */
  go: (step: OnboardingStep) => void;
  /** "picked" when link results wait, else "ask": where the answers go after saving. */
  goOn: () => void;
  /** The open record, or a new one started when none is open (null when starting failed). */
  ensureRecord: () => Promise<AgentOnboarding | null>;
  /** Hands the desk what a step saved, or (source "screen") the rows on screen, not saved yet. */
  setDesk: (source: DeskSource, part: DeskPart | null) => void;
  /** Leaves the onboarding for the application. */
  open: () => void;
}
