// The words home builds from the cortel's day: due labels, the AI tools used this week, the kind
// counts of the ledger, the day groups of what changed and the order of projects.
import type { ComingUpEntry, Connection, Memory, Project } from '../../api/records';
import { appOf } from '../../api/catalogue';
import {
  type Clock,
  clockTime,
  dayDifference,
  list,
  shortDate,
  shortWeekdayDate,
  weekday,
  type When,
} from '../../kit/format';
import { type Kind, kinds } from '../../kit/kinds';

/** "Due today", "Due tomorrow", "Due Fri 6 Mar". */
export function dueTag(label: string): string {
  return `Due ${label === 'Today' || label === 'Tomorrow' ? label.toLowerCase() : label}`;
}

/** A coming-up text without the " by {date}" its due tag already says, with or without a final ".". */
export function withoutDueDate(entry: Pick<ComingUpEntry, 'text' | 'dueAt'>, clock: Clock): string {
  for (const date of [shortWeekdayDate(entry.dueAt, clock), shortDate(entry.dueAt, clock)]) {
    for (const ending of [` by ${date}.`, ` by ${date}`]) {
      if (entry.text.endsWith(ending)) return entry.text.slice(0, -ending.length);
    }
  }
  return entry.text;
}

const WEEK_MS = 7 * 86_400_000;

/** The AI tools used in the last 7 days, newest first, one per app. */
export function usedThisWeek(connections: readonly Connection[], clock: Clock): Connection[] {
  const now = new Date(clock.now).getTime();
  const recent = connections
    .filter((connection) => connection.status === 'ok' && connection.lastUsedAt !== null)
    .filter((connection) => now - Date.parse(connection.lastUsedAt!) < WEEK_MS)
    .sort((a, b) => Date.parse(b.lastUsedAt!) - Date.parse(a.lastUsedAt!));
  const seen = new Set<string>();
  return recent.filter((connection) => !seen.has(connection.app) && seen.add(connection.app));
}

/** "Used by Claude Code, Cursor and Codex". */
export function usedBySentence(used: readonly Pick<Connection, 'app'>[]): string {
  return `Used by ${list(used.map((connection) => appOf(connection.app).name))}`;
}

const kindPlurals: Record<Kind, [string, string]> = {
  decision: ['Decision', 'Decisions'],
  status: ['Status', 'Status'],
  preference: ['Preference', 'Preferences'],
  fact: ['Fact', 'Facts'],
  lesson: ['Lesson', 'Lessons'],
};

export interface KindCount {
  kind: Kind;
  count: number;
  label: string;
}

/** What the cortel holds now, per kind in the kinds' order: active and still true. */
export function kindCounts(memories: readonly Pick<Memory, 'kind' | 'state' | 'validTo'>[]): KindCount[] {
  return kinds.map((kind) => {
    const count = memories.filter((memory) => memory.kind === kind && memory.state === 'active' && memory.validTo === null).length;
    const [one, many] = kindPlurals[kind];
    return { kind, count, label: count === 1 ? one : many };
  });
}

export type DayGroup = 'Today' | 'Yesterday' | 'Earlier this week' | 'Earlier';

/** The heading of a change's day; "this week" starts on Monday. */
export function dayGroup(when: When, clock: Clock): DayGroup {
  const days = dayDifference(when, clock);
  if (days <= 0) return 'Today';
  if (days === 1) return 'Yesterday';
  return days <= weekday(clock.now, clock) ? 'Earlier this week' : 'Earlier';
}

/** "09:05" for today and yesterday, "Tue 3 Mar" before. */
export function changeTime(when: When, clock: Clock): string {
  return dayDifference(when, clock) <= 1 ? clockTime(when, clock) : shortWeekdayDate(when, clock);
}

/** Projects at risk first, then the most recently active; one never active goes last. */
export function projectOrder<P extends Pick<Project, 'health' | 'lastActivityAt'>>(projects: readonly P[]): P[] {
  const activity = (project: P) => (project.lastActivityAt === null ? -Infinity : Date.parse(project.lastActivityAt));
  return [...projects].sort(
    (a, b) => Number(b.health === 'risk') - Number(a.health === 'risk') || activity(b) - activity(a),
  );
}
