// What the cortel desk tells: the one sentence assistive technology hears, and the queue of found
// items that fly in one after another.

import { kinds, type Kind } from '../../kit/kinds';

export type DeskStage = 'waiting' | 'connected' | 'reading' | 'saving' | 'done';
export type DeskItemState = 'saved' | 'to_check' | 'unsaved';

export interface DeskProject {
  id: string;
  name: string;
  area?: string | null;
}

export interface DeskItem {
  id: string;
  kind: Kind;
  label: string;
  about?: boolean;
  state?: DeskItemState;
  projectId?: string | null;
}

const stageSentences: Record<DeskStage, string> = {
  waiting: 'Waiting for your AI tool.',
  connected: 'Your AI tool is connected.',
  reading: 'Your AI tool is reading your work.',
  saving: 'Saving what it finds.',
  done: 'Setup is done.',
};

const kindWords: Record<Kind, [string, string]> = {
  decision: ['decision', 'decisions'],
  status: ['status update', 'status updates'],
  preference: ['preference', 'preferences'],
  fact: ['fact', 'facts'],
  lesson: ['lesson', 'lessons'],
};

const stateWords: Record<DeskItemState, string> = {
  saved: 'saved',
  to_check: 'waiting in To check',
  unsaved: 'not saved yet',
};

const counted = (n: number, [one, many]: [string, string]) => `${n} ${n === 1 ? one : many}`;

/** The desk's summary: the stage, what was found by kind and state, and the projects' counts. */
export function deskSummary(stage: DeskStage, items: readonly DeskItem[], projects: readonly DeskProject[]): string {
  const pieces = [stageSentences[stage]];
  if (items.length === 0) {
    pieces.push('Nothing saved yet.');
  } else {
    const things = counted(items.length, ['thing', 'things']);
    const byKind = kinds
      .map((kind) => counted(items.filter((item) => !item.about && item.kind === kind).length, kindWords[kind]))
      .filter((text) => !text.startsWith('0 '));
    const about = items.filter((item) => item.about).length;
    if (about > 0) byKind.push(counted(about, ['About you line', 'About you lines']));
    const states = (Object.keys(stateWords) as DeskItemState[])
      .map((state) => ({ state, n: items.filter((item) => item.state === state).length }))
      .filter(({ n }) => n > 0);
    if (states.length === 1) {
      pieces.push(`${things} ${stateWords[states[0]!.state]}: ${byKind.join(', ')}.`);
    } else {
      pieces.push(`${things}: ${byKind.join(', ')}.`);
      if (states.length > 1) pieces.push(`${states.map(({ state, n }) => `${n} ${stateWords[state]}`).join(', ')}.`);
    }
  }
  if (projects.length > 0) {
    const names = projects.map((project) => `${project.name} (${items.filter((item) => item.projectId === project.id).length})`);
    pieces.push(`Projects: ${names.join(', ')}.`);
  }
  return pieces.join(' ');
}

/** Ids shown on the desk, and those still to fly, oldest first. */
export interface DeskQueue {
  shown: string[];
  waiting: string[];
}

/** More than this many waiting and all but the last few are shown at once. */
const backlog = 12;
const keptInTurn = 6;

/** The queue after the desk's items changed: items it had at its first draw (`first`) show at
 * once, new ones wait their flight, and a long backlog is cut short. */
export function queueItems(queue: DeskQueue | null, ids: readonly string[], reduced: boolean): DeskQueue {
  if (queue === null || reduced) return { shown: [...ids], waiting: [] };
  const known = new Set([...queue.shown, ...queue.waiting]);
  const waiting = [...queue.waiting, ...ids.filter((id) => !known.has(id))];
  if (waiting.length <= backlog) return { shown: queue.shown, waiting };
  const cut = waiting.length - keptInTurn;
  return { shown: [...queue.shown, ...waiting.slice(0, cut)], waiting: waiting.slice(cut) };
}
