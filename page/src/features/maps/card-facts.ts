// What the cards of the map say about a project or an area, worked out from the cortel's records.
import type { Memory, PersonRef, Project } from '../../api/records';
import { type Kind, kinds } from '../../kit/kinds';
import type { MapNode } from './model';

export interface ProjectFacts {
  total: number;
  perKind: { kind: Kind; count: number }[];
  /** The newest three decisions, newest first. */
  decisions: Memory[];
  sources: number;
  /** Lead and team, each once. */
  people: string;
}

const newestFirst = (a: Memory, b: Memory) => Date.parse(b.recordedAt) - Date.parse(a.recordedAt);

export function projectFacts(project: Project, memories: readonly Memory[]): ProjectFacts {
  const own = memories.filter((memory) => memory.project?.id === project.id);
  const perKind = kinds.map((kind) => ({ kind, count: own.filter((memory) => memory.kind === kind).length })).filter((k) => k.count > 0);
  const decisions = own.filter((memory) => memory.kind === 'decision').sort(newestFirst).slice(0, 3);
  const people = new Map<string, PersonRef>();
  for (const person of [project.lead, ...project.team]) people.set(person.id, person);
  return {
    total: own.length,
    perKind,
    decisions,
    sources: new Set(own.map((memory) => memory.source.id)).size,
    people: [...people.values()].map((person) => person.name).join(', '),
  };
}

/**
 * The project a newly selected memory keeps as its parent (shown as a back button on its card):
 * the project that was selected, or the parent the previous memory had, when the memory is in it.
 */
export function parentAfter(before: MapNode | null, parentBefore: MapNode | null, next: MapNode | null): MapNode | null {
  if (next?.kind !== 'memory' || !next.project) return null;
  const was = before?.kind === 'project' ? before : parentBefore;
  return was?.kind === 'project' && was.project === next.project ? was : null;
}

/** The project whose card is open, alone or as a memory's parent; the open and close cues follow it. */
export function openProject(selected: MapNode | null, parent: MapNode | null): string | null {
  if (selected?.kind === 'project') return selected.id;
  return parent?.id ?? null;
}
