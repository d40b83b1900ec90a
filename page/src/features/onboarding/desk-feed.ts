// What the page around the onboarding's steps tells beside them: the desk's projects and items
// from the record, its stage, the sentence under it by step and status, and its counts.
import { splitClientName } from '../../api/contract';
import type { AgentOnboarding, AgentOnboardingEvent } from '../../api/records';
import { type Kind, kinds } from '../../kit/kinds';
import { toolGuide, type ToolId } from '../../domain/tool-guides';
import type { DeskPart } from './desk-merge';
import type { DeskItem, DeskStage } from './desk-story';
import type { OnboardingStep } from './flow';

/** The AI tool as the record's client names it ("Claude Code (quillon)"): the tool and its folder. */
export function clientOf(record: AgentOnboarding | null): { tool: string; folder: string | null } | null {
  const name = record?.client?.name.trim();
  if (!name) return null;
  const { tool, folder } = splitClientName(name);
  return tool ? { tool, folder: folder || null } : { tool: name, folder: null };
}

/** The tool's name inside a sentence: the one that connected, else the one chosen. */
export function toolWord(record: AgentOnboarding | null, chosen: ToolId): string {
  return clientOf(record)?.tool ?? (chosen === 'other' ? 'your AI tool' : toolGuide(chosen).name);
}

/** The record's part of the desk: projects named by its events (with their area), then those of
 * what it added; every item it added, then the items that came from the links. */
export function recordDesk(record: AgentOnboarding | null, events: readonly AgentOnboardingEvent[]): DeskPart {
  if (!record) return { projects: [], items: [] };
  const named = events.flatMap((event) => (event.type === 'project' ? [{ id: event.projectId, name: event.name, area: event.area }] : []));
  const added = record.added.flatMap((part) => (part.project ? [{ id: part.project.id, name: part.project.name }] : []));
  const items: DeskItem[] = [
    ...record.added.flatMap((part) =>
      part.items.map((item) => ({ id: item.id, kind: item.kind, label: item.text, state: item.state, projectId: part.project?.id ?? null })),
    ),
    ...record.fromLinks.map((item) => ({ id: item.id, kind: item.kind, label: item.text, state: item.state, projectId: null })),
  ];
  return { projects: [...named, ...added], items };
}

/** The steps where the person sorts things themselves; elsewhere the desk follows the AI tool. */
const SORTING: ReadonlySet<OnboardingStep> = new Set(['quick', 'paste', 'picked']);

export function deskStage(step: OnboardingStep, record: AgentOnboarding | null): DeskStage {
  if (SORTING.has(step)) return 'saving';
  switch (record?.status) {
    case 'connected':
    case 'saving':
    case 'done':
      return record.status;
    case 'reading':
    case 'choosing':
      return 'reading';
    default:
      return 'waiting';
  }
}

/** The sentence under the desk for the step on screen and the record's status. */
export function deskSentence(step: OnboardingStep, record: AgentOnboarding | null, tool: string): string {
  const sentence = sentenceOf(step, record, tool);
  return sentence.charAt(0).toUpperCase() + sentence.slice(1);
}

function sentenceOf(step: OnboardingStep, record: AgentOnboarding | null, tool: string): string {
  switch (step) {
    case 'links':
      return 'Your links are read in the background.';
    case 'picked':
    case 'paste':
      return 'What you keep lands here.';
    case 'quick':
      return 'Tap what fits. Each one lands here.';
    case 'ask':
      return 'Set up. Ask it something.';
    case 'start':
      return 'Your cortel. It fills as things arrive.';
    default:
      break;
  }
  if (!record) return 'Your cortel. It fills as things arrive.';
  if (record.asked) return `Your turn: answer ${tool}.`;
  switch (record.status) {
    case 'waiting':
      return `Waiting for ${tool}.`;
    case 'failed':
      return 'This setup stopped. What arrived stays.';
    case 'done':
      return 'Set up. Ask it something.';
    case 'saving':
      return `${tool} is filling your cortel.`;
    case 'choosing':
      return record.chosen === null ? 'Choose which projects come in.' : `Answer ${tool} in its chat.`;
    default:
      return `${tool} is looking at your work.`;
  }
}

const KIND_LABELS: Record<Kind, string> = {
  decision: 'Decisions',
  status: 'Status',
  preference: 'Preferences',
  fact: 'Facts',
  lesson: 'Lessons',
};

export interface DeskCounts {
  /** "3 saved · 1 to check", with " · 2 not saved yet" when some are not. */
  line: string;
  /** Saved things per kind, About you apart, in the kinds' order; kinds with none left out. */
  byKind: { label: string; n: number }[];
}

export function deskCounts(items: readonly DeskItem[]): DeskCounts {
  const saved = items.filter((item) => item.state === undefined || item.state === 'saved');
  const toCheck = items.filter((item) => item.state === 'to_check').length;
  const unsaved = items.filter((item) => item.state === 'unsaved').length;
  const line = `${saved.length} saved · ${toCheck} to check${unsaved > 0 ? ` · ${unsaved} not saved yet` : ''}`;
  const byKind = [
    ...kinds.map((kind) => ({ label: KIND_LABELS[kind], n: saved.filter((item) => !item.about && item.kind === kind).length })),
    { label: 'About you', n: saved.filter((item) => item.about).length },
  ].filter((count) => count.n > 0);
  return { line, byKind };
}
