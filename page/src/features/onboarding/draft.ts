// What the flow starts from, and the draft of it the service keeps with the open record so a
// reload or another device comes back to the same place.
import type { OnboardingDraft } from '../../api/records';
import type { FlowState, OnboardingStep } from './flow';

export const FRESH_FLOW: FlowState = {
  work: null,
  style: null,
  tool: 'claude',
  links: [],
  pdf: null,
  jobId: null,
  sentLinks: null,
  linksKept: false,
  firstAnswerKept: false,
  fromReview: false,
  focusLink: null,
  pickedReturn: null,
};

/** Where the person is, as the service keeps it for a reload or another device. Only filled rows
 * that the service would take are kept. */
export function draftOf(step: OnboardingStep, state: FlowState): OnboardingDraft {
  const links = state.links
    .map((link) => ({ ...link, url: link.url.trim() }))
    .filter((link) => link.url !== '' && link.url.length <= 500)
    .slice(0, 6);
  return {
    step,
    tool: state.tool,
    links,
    jobId: state.jobId,
    ...(state.work ? { work: state.work } : {}),
    ...(state.style ? { style: state.style } : {}),
  };
}
