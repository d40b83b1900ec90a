// What an empty chat offers to ask first.
import type { ComingUpEntry, Project } from '../../api/records';

const GENERAL = ['What did I decide this week?', 'What’s coming up?', 'What changed this week?'];
const SHOWN = 3;

/** "today", "tomorrow" or "on Fri 6 Mar", as a coming-up item's due label reads in a question. */
function duePart(label: string): string {
  const lower = label.toLowerCase();
  return lower === 'today' || lower === 'tomorrow' ? lower : `on ${label}`;
}

/** Up to three questions: about a project at risk and what is due first, else the projects that
 * hold something, else questions about the week. */
export function suggestions(projects: readonly Project[], comingUp: readonly ComingUpEntry[]): string[] {
  const withMemories = projects.filter((project) => project.counts.memories > 0);
  const risk = withMemories.find((project) => project.health === 'risk');
  const due = comingUp[0];
  const list =
    risk || due
      ? [
          ...(risk ? [`Where are we with ${risk.name}?`] : []),
          ...(due ? [`What’s due ${duePart(due.dueLabel)}?`] : []),
          'What did I decide this week?',
        ]
      : withMemories.length > 0
        ? withMemories.slice(0, SHOWN).map((project) => `What’s the latest on ${project.name}?`)
        : GENERAL;
  return [...new Set(list)].slice(0, SHOWN);
}
