// What the live step says while the AI tool works: which view the record calls for, the
// sentence of an open question, where the progress list stands, and what arrived.
import type { AgentOnboarding } from '../../api/records';

export type LiveView = 'failed' | 'done' | 'asked' | 'choose' | 'working';

export function liveView(record: AgentOnboarding): LiveView {
  if (record.status === 'failed') return 'failed';
  if (record.status === 'done') return 'done';
  if (record.asked) return 'asked';
  if (record.status === 'choosing' && record.chosen === null) return 'choose';
  return 'working';
}

/** The tool's name at the start of a sentence, and inside one. */
export interface ToolName {
  lead: string;
  inner: string;
}

export function liveName(clientTool: string | null): ToolName {
  return clientTool ? { lead: clientTool, inner: clientTool } : { lead: 'Your AI tool', inner: 'your AI tool' };
}

export const projectCount = (n: number) => `${n} project${n === 1 ? '' : 's'}`;

/** "A", "A and B", "A, B and C". */
export function namesList(names: readonly string[]): string {
  if (names.length <= 1) return names.join('');
  return `${names.slice(0, -1).join(', ')} and ${names.at(-1)}`;
}

/** What the tool is asking, by the point it stopped at. */
export function askedSentence(record: AgentOnboarding, tool: ToolName): string {
  const asked = record.asked;
  if (!asked) return '';
  const found = asked.projects.length > 0 ? asked.projects.length : record.proposed.length;
  switch (asked.stop) {
    case 'look':
      return `${tool.lead} is asking what it may look at to find your projects.`;
    case 'bring_in':
      return found > 0
        ? `${tool.lead} found ${projectCount(found)} and is asking if it may bring them in.`
        : `${tool.lead} is asking which of your projects it may bring in.`;
    case 'save':
      if (record.chosen) return `You kept ${projectCount(record.chosen.length)} here. ${tool.lead} is asking if it may save them.`;
      return asked.projects.length > 0
        ? `${tool.lead} is asking if it may save ${asked.projects.length} projects.`
        : `${tool.lead} is asking if it may save them.`;
    case 'about_you':
      return `${tool.lead} drafted About you and is asking if it’s right.`;
  }
}

export const PROGRESS = ['connected', 'Finding your projects', 'You choose what comes in', 'Saving to your cortel'] as const;

/** The step of the progress list the record is at. */
export function progressAt(record: AgentOnboarding): number {
  if (record.status === 'saving') return 3;
  if (record.status === 'choosing') return 2;
  return 1;
}

const SECTION_TITLES = { who: 'Who I am', working: 'Working on', ai: 'Rules for AI' } as const;
const SECTION_STATES = { saved: ' · saved in your words', drafted: ' · drafted', to_check: ' · waits in To check' } as const;

export interface Arrived {
  about: string[];
  projects: { name: string; items: string[]; more: number }[];
}

/** What arrived so far: the About-you sections in their order, and per project its last three
 * items (with the ones waiting marked) and how many more there are. */
export function arrived(record: AgentOnboarding): Arrived {
  const about = (['who', 'working', 'ai'] as const).flatMap((section) => {
    const part = record.aboutYou.find((one) => one.section === section);
    return part ? [`${SECTION_TITLES[section]}${SECTION_STATES[part.state]}`] : [];
  });
  const projects = record.added
    .filter((part) => part.items.length > 0 || part.project !== null)
    .map((part) => ({
      name: part.project?.name ?? 'Not about one project',
      items: part.items.slice(-3).map((item) => `${item.text}${item.state === 'to_check' ? ' · to check' : ''}`),
      more: Math.max(0, part.items.length - 3),
    }));
  return { about, projects };
}
