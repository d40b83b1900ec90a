// Where the agent onboarding opens: from the service's open record and its draft, the address
// (a review of read links, or the links step), and whether the person set up before.
import type { Answered } from '../../api/client';
import type { AgentOnboarding } from '../../api/records';
import type { ToolId } from '../../domain/tool-guides';
import { type FlowState, ONBOARDING_TOOLS, type OnboardingStep, STEPS, STYLES, WORKS, type WorkId } from './flow';

export type CurrentOnboarding = Answered<'currentAgentOnboarding'>;

export interface FirstStep {
  step: OnboardingStep;
  /** The record to go on with: none when the service has none or it failed. */
  record: AgentOnboarding | null;
  /** What the record's draft (or the review) brings back. */
  patch: Partial<FlowState>;
  /** The work the service named for a person with no record: acted on as if it was picked, and
   * "start" when that fails. */
  pickWork: WorkId | null;
}

const isStep = (step: string): step is OnboardingStep => (STEPS as readonly string[]).includes(step);
const isWork = (work: string | undefined): work is WorkId => WORKS.some((one) => one.id === work);
const isTool = (tool: string | undefined): tool is ToolId => (ONBOARDING_TOOLS as readonly string[]).includes(tool ?? '');
const isStyle = (style: string | undefined): style is NonNullable<FlowState['style']> => STYLES.some((one) => one.id === style);

/** What a record's draft says of the flow; only values the page offers are taken back. */
function fromDraft(record: AgentOnboarding): Partial<FlowState> {
  const draft = record.draft;
  const patch: Partial<FlowState> = { firstAnswerKept: Boolean(record.firstAnswer) };
  if (!draft) return patch;
  if (isWork(draft.work)) patch.work = draft.work;
  if (isStyle(draft.style)) patch.style = draft.style;
  if (isTool(draft.tool)) patch.tool = draft.tool;
  if (draft.links) patch.links = draft.links;
  if (draft.jobId) {
    patch.jobId = draft.jobId;
    // The links of a draft with a job are the ones that job reads: they are not sent again.
    patch.sentLinks = draft.links ?? [];
  }
  return patch;
}

/** The step of a record that is open, when the address asks for nothing. */
function stepOfRecord(record: AgentOnboarding): OnboardingStep {
  if (!['waiting', 'done', 'failed'].includes(record.status)) return 'live';
  const drafted = record.draft?.step;
  if (drafted && isStep(drafted) && drafted !== 'start') return drafted === 'picked' && record.firstAnswer ? 'ask' : drafted;
  return record.status === 'waiting' ? 'tool' : 'live';
}

export function firstStep(current: CurrentOnboarding, asked: string | null, onboarded: boolean): FirstStep {
  const record = current.session && current.session.status !== 'failed' ? current.session : null;
  const patch = record ? fromDraft(record) : {};
  const none = { record, pickWork: null };
  // A review opened from the address, and links given from it, go on to where a person who set up
  // before asks, else to the tool.
  const pickedReturn = current.ran ? 'ask' : 'tool';
  if (asked === 'picked' && current.linksToReview) {
    return { ...none, step: 'picked', patch: { ...patch, jobId: current.linksToReview, linksKept: false, pickedReturn } };
  }
  if (asked === 'links') return { ...none, step: 'links', patch: { ...patch, pickedReturn } };
  if (record) return { ...none, step: stepOfRecord(record), patch };
  if (onboarded) return { ...none, step: 'tool', patch };
  if (current.work) return { ...none, step: 'start', patch, pickWork: current.work };
  return { ...none, step: 'start', patch };
}
