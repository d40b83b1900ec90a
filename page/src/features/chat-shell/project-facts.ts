// What the compact project view counts and shows of a project's record.
import type { Answered } from '../../api/client';
import type { ItemLink, Memory } from '../../api/records';
import { clipTime } from '../../kit/format';
import type { PanelItem } from './panel';

export type ProjectRecord = Answered<'getProject'>;

export type Section = 'overview' | 'decisions' | 'saved' | 'check' | 'sources' | 'meetings' | 'people';

export const sectionNames: Record<Section, string> = {
  overview: 'Overview',
  decisions: 'Decisions',
  saved: 'Saved',
  check: 'To check',
  sources: 'Sources',
  meetings: 'Meetings',
  people: 'People',
};

export interface PersonRow {
  name: string;
  line: string;
  team: boolean;
}

const newestFirst = (a: Memory, b: Memory) => b.recordedAt.localeCompare(a.recordedAt);

/** The people of a project: for a company cortel its team first, then the others named in it. */
export function peopleOf(record: ProjectRecord, company: boolean): PersonRow[] {
  const team = company ? record.project.team.map((person) => ({ name: person.name, line: '', team: true })) : [];
  const onTeam = new Set(team.map((person) => person.name));
  const others = record.people
    .filter((person) => !onTeam.has(person.name))
    .map((person) => ({ name: person.name, line: person.role || personCounts(person), team: false }));
  return [...team, ...others];
}

function personCounts({ meetings, notes }: { meetings: number; notes: number }): string {
  const parts = [];
  if (meetings > 0) parts.push(`${meetings} ${meetings === 1 ? 'meeting' : 'meetings'}`);
  if (notes > 0) parts.push(`${notes} ${notes === 1 ? 'note' : 'notes'}`);
  return parts.join(' · ');
}

export function projectFacts(record: ProjectRecord, company: boolean) {
  const saved = [...record.memories].sort(newestFirst);
  const decisions = saved.filter((memory) => memory.kind === 'decision');
  const people = peopleOf(record, company);
  // The decisions have their own section and cluster; "Saved" counts the rest, and lists all.
  const counts: Record<Section, number> = {
    overview: 1,
    decisions: decisions.length,
    saved: saved.length - decisions.length,
    check: record.waiting.length,
    sources: record.sources.length,
    meetings: record.meetings.length,
    people: people.length,
  };
  const sections = (Object.keys(sectionNames) as Section[]).filter((section) => section === 'overview' || counts[section] > 0);
  const empty = saved.length === 0 && record.waiting.length === 0 && record.sources.length === 0 && record.meetings.length === 0 && people.length === 0;
  return { saved, decisions, people, counts, sections, empty };
}

/** The newest status item that nothing replaced; else the first waiting status item. */
export function latestStatus(record: ProjectRecord): { memory: Memory; waiting: boolean } | null {
  const current = record.memories.filter((memory) => memory.kind === 'status' && memory.replacedBy === null).sort(newestFirst)[0];
  if (current) return { memory: current, waiting: false };
  const waiting = record.waiting.find((memory) => memory.kind === 'status');
  return waiting ? { memory: waiting, waiting: true } : null;
}

/** A saved item's kind as the Saved section names it. */
export function kindLabel(kind: Memory['kind']): string {
  return kind === 'status' ? 'Update' : kind[0]!.toUpperCase() + kind.slice(1);
}

/** Where a source of the project opens in the panel. */
export function sourceTarget(link: ItemLink): PanelItem {
  switch (link.kind) {
    case 'meeting':
      return { kind: 'meeting', id: link.recordingId, t: link.atMs === null ? null : clipTime(link.atMs) };
    case 'document':
      return { kind: 'doc', id: link.sourceId };
    default:
      return { kind: 'project', id: link.projectId };
  }
}
