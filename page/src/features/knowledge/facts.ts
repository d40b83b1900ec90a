// What the project, document and saved-item pages work out from their records before drawing.
import { appOf } from '../../api/catalogue';
import type { DocumentHit, Memory } from '../../api/records';
import { type Clock, countPhrase, shortDate } from '../../kit/format';
import type { Kind } from '../../kit/kinds';

type Doc = Pick<DocumentHit, 'app' | 'kind'>;

/** What sort of thing a document is, as its header names it: the first rule that applies. */
export function documentType({ app, kind }: Doc): string {
  if (appOf(app).kind === 'ai' || kind === 'ai_session' || kind === 'chat_export') return 'Chat';
  if (app === 'gmail' || app === 'outlook') return 'Email';
  if (app === 'jira' || app === 'github') return 'Issue';
  if (kind === 'message') return 'Message';
  if (app === 'notion' || kind === 'web_page') return 'Page';
  if (kind === 'note') return 'Note';
  return 'File';
}

/** The question "Ask about it" asks: the title without a final file extension. */
export function askTitle(title: string): string {
  return title.replace(/\.[A-Za-z0-9]+$/, '');
}

type Dated = Pick<Memory, 'validTo' | 'replacedBy'>;

/** Still true: neither ended nor replaced. */
export function isCurrent(memory: Dated): boolean {
  return memory.validTo === null && memory.replacedBy === null;
}

type ProjectMemory = Pick<Memory, 'id' | 'kind' | 'text' | 'recordedAt' | 'replacedBy'>;

const byRecorded = (a: ProjectMemory, b: ProjectMemory) => Date.parse(a.recordedAt) - Date.parse(b.recordedAt);

/** The project's "Latest": its newest status not replaced, else (with no status of its own) the
 * first status waiting in To check, else its status or a dash. */
export function latestLine(
  project: { status: string },
  memories: readonly ProjectMemory[],
  waiting: readonly ProjectMemory[],
  clock: Clock,
): string {
  const statuses = memories.filter((memory) => memory.kind === 'status' && memory.replacedBy === null).sort(byRecorded);
  const newest = statuses[statuses.length - 1];
  if (newest) return `${newest.text} · ${shortDate(newest.recordedAt, clock)}`;
  const waits = waiting.find((memory) => memory.kind === 'status');
  if (project.status === '' && waits) return `${waits.text} · waiting in To check`;
  return project.status || '—';
}

export interface DecisionEntry {
  memory: ProjectMemory;
  /** " · replaced {day month}" for a replaced one ("· replaced " alone when its replacement is
   * not among the project's memories), else empty. */
  replaced: string;
}

/** The project's decisions, oldest first. */
export function decisionTimeline(memories: readonly ProjectMemory[], clock: Clock): DecisionEntry[] {
  return memories
    .filter((memory) => memory.kind === 'decision')
    .sort(byRecorded)
    .map((memory) => {
      if (memory.replacedBy === null) return { memory, replaced: '' };
      const by = memories.find((other) => other.id === memory.replacedBy);
      return { memory, replaced: ` · replaced ${by ? shortDate(by.recordedAt, clock) : ''}` };
    });
}

const restGroups: readonly [Kind, string][] = [
  ['status', 'Status updates'],
  ['fact', 'Facts'],
  ['preference', 'Preferences'],
  ['lesson', 'Lessons'],
];

/** "Everything else saved": every kind but decisions, in its order, only the kinds that have some. */
export function everythingElse<M extends Pick<Memory, 'kind'>>(memories: readonly M[]): { title: string; memories: M[] }[] {
  return restGroups
    .map(([kind, title]) => ({ title, memories: memories.filter((memory) => memory.kind === kind) }))
    .filter((group) => group.memories.length > 0);
}

/** What a change of the project says after its date. */
export function changeLabel(change: { memoryId: string; change: 'new' | 'replaced' | 'kept' }, waitingIds: ReadonlySet<string>): string {
  if (waitingIds.has(change.memoryId)) return 'To check';
  if (change.change === 'replaced') return 'Updated';
  if (change.change === 'kept') return 'Kept';
  return '';
}

/** A person on the project: their role, else how often they came up. */
export function personLine(person: { role: string; meetings: number; notes: number }): string {
  if (person.role !== '') return person.role;
  const parts = [];
  if (person.meetings > 0) parts.push(countPhrase(person.meetings, 'meeting'));
  if (person.notes > 0) parts.push(countPhrase(person.notes, 'note'));
  return parts.join(' · ');
}

/** "1 thing waits" / "3 things wait". */
export function waitSentence(count: number): string {
  return `${countPhrase(count, 'thing')} ${count === 1 ? 'waits' : 'wait'} in To check. Keep what’s right and it’s saved here, for your AI tools to use.`;
}
