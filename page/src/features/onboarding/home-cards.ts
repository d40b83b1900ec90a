// What the home cards say about the agent onboarding and the getting-started list, as plain rules
// over the records the service answers.
import type { AgentOnboarding, Checklist } from '../../api/records';
import { countPhrase } from '../../kit/format';
import { clientOf } from './desk-feed';
import type { OnboardingStep } from './flow';

type Status = AgentOnboarding['status'];

/** The AI tool is at work on the record: the page follows it and home says how it goes. */
export function isWorking(status: Status): boolean {
  return status === 'connected' || status === 'reading' || status === 'choosing' || status === 'saving';
}

/** Still open: the record may yet change. */
export function isOpen(status: Status): boolean {
  return status !== 'done' && status !== 'failed';
}

/** The line of "Setup in progress": a question waits, projects wait to be chosen, or the count so far. */
export function progressLine(record: AgentOnboarding): string {
  const tool = clientOf(record)?.tool ?? null;
  const first = tool ?? 'Your AI tool';
  const inner = tool ?? 'your AI tool';
  if (record.asked) return `${first} asked you something. Answer it in ${inner}.`;
  if (record.status === 'choosing' && record.chosen === null) {
    return `${first} found ${countPhrase(record.proposed.length, 'project')}. Choose which to bring in.`;
  }
  const { saved, toCheck, projects } = record.counts;
  return `${first} is filling your cortel: ${saved} saved, ${toCheck} to check, ${countPhrase(projects, 'new project')}.`;
}

/** The setup page's address opened at one step. */
export function setupAddress(href: string, step: OnboardingStep): string {
  const [path = '', hash] = href.split('#', 2);
  const joined = `${path}${path.includes('?') ? '&' : '?'}step=${step}`;
  return hash === undefined ? joined : `${joined}#${hash}`;
}

export type HomeCard =
  | { kind: 'progress'; line: string }
  | { kind: 'setup'; title: string; review: boolean; prompt: boolean }
  | { kind: 'none' };

/** Which onboarding card home shows, from `currentAgentOnboarding`'s answer and the followed record. */
export function homeCard(current: { record: AgentOnboarding | null; ran: boolean; linksToReview: string | null }): HomeCard {
  const { record, ran, linksToReview } = current;
  if (record && isWorking(record.status)) return { kind: 'progress', line: progressLine(record) };
  const review = linksToReview !== null;
  if (ran && !review) return { kind: 'none' };
  return {
    kind: 'setup',
    title: ran ? 'What we picked up from your links' : 'Set up with your AI tool',
    review,
    // A prompt to paste is for a setup still to run.
    prompt: !ran,
  };
}

export interface ChecklistProgress {
  done: number;
  total: number;
  /** The first item still open, if any. */
  next: Checklist['items'][number]['id'] | null;
}

export function checklistProgress(list: Checklist): ChecklistProgress {
  const open = list.items.filter((item) => !item.done);
  return { done: list.items.length - open.length, total: list.items.length, next: open[0]?.id ?? null };
}

/** The compact form names the next item until the list was hidden or three are done. */
export function compactShowsNext(list: Checklist): boolean {
  return !list.dismissed && checklistProgress(list).done < 3;
}

/** Nothing shows once every item is done; the full list also goes once hidden. */
export function checklistShown(list: Checklist, compact: boolean): boolean {
  const { done, total } = checklistProgress(list);
  if (done === total) return false;
  return compact || !list.dismissed;
}
