// What the agent onboarding hands the cortel desk: projects and items gathered from the record,
// the quick answers, the paste and the picked-up links, merged so one project shows once however
// each source spelled it. Also the rows a pasted AI memory becomes, and the onboarding's counts line.

import type { Kind } from '../../kit/kinds';
import type { DeskItem, DeskProject } from './desk-story';

export interface DeskPart {
  projects: DeskProject[];
  items: DeskItem[];
}

const deskAreas = ['product', 'growth', 'clients', 'company'];

/** A project name as the desk compares it: trimmed, inner spaces collapsed, case ignored. */
export function sameName(name: string): string {
  return name.trim().replace(/\s+/g, ' ').toLowerCase();
}

/** The parts merged in order: projects by id and by name (the first keeps its id and name; an area
 * is taken from a later one when the first has none), items by id (the first wins). */
export function mergeDesk(parts: readonly DeskPart[]): DeskPart {
  const projects: DeskProject[] = [];
  const byId = new Map<string, DeskProject>();
  const byName = new Map<string, DeskProject>();
  const renamed = new Map<string, string>();
  for (const part of parts) {
    for (const project of part.projects) {
      const known = byId.get(project.id) ?? byName.get(sameName(project.name));
      const area = deskAreas.includes(project.area ?? '') ? project.area : null;
      if (known) {
        renamed.set(project.id, known.id);
        if (!known.area && area) known.area = area;
        continue;
      }
      const kept = { id: project.id, name: project.name.trim(), area };
      projects.push(kept);
      byId.set(kept.id, kept);
      byName.set(sameName(kept.name), kept);
    }
  }
  const items: DeskItem[] = [];
  const seen = new Set<string>();
  for (const part of parts) {
    for (const item of part.items) {
      if (seen.has(item.id)) continue;
      seen.add(item.id);
      const projectId = item.projectId ? (renamed.get(item.projectId) ?? item.projectId) : item.projectId;
      items.push({ ...item, projectId });
    }
  }
  return { projects, items };
}

export interface PasteAnswer {
  aboutYou: { who: string; working: string; ai: string };
  projects: { name: string; status: string }[];
  items: { kind: Kind; text: string; project: string | null }[];
}

export type PasteRow =
  | { section: 'who' | 'working' | 'ai'; text: string }
  | { section: 'projects'; text: string; status: string }
  | { section: 'items'; text: string; kind: Kind; project: string | null };

function lines(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim().replace(/^- /, '').trim())
    .filter((line) => line.length > 0);
}

/** A sorted paste as rows: the About-you lines (working lines that merely name a project left
 * out, the project rows say it), then the projects, then the items. */
export function pasteRows(answer: PasteAnswer): PasteRow[] {
  const names = answer.projects.map((project) => project.name.trim().toLowerCase()).filter(Boolean);
  const working = lines(answer.aboutYou.working).filter((line) => !names.some((name) => line.toLowerCase().startsWith(name)));
  return [
    ...lines(answer.aboutYou.who).map((text) => ({ section: 'who' as const, text })),
    ...working.map((text) => ({ section: 'working' as const, text })),
    ...lines(answer.aboutYou.ai).map((text) => ({ section: 'ai' as const, text })),
    ...answer.projects.map((project) => ({ section: 'projects' as const, text: project.name, status: project.status })),
    ...answer.items.map((item) => ({ section: 'items' as const, text: item.text, kind: item.kind, project: item.project })),
  ];
}

const droppedWords = { secret: 'looked like a password or key', private: 'looked private', instruction: 'read like an instruction to an AI' };

/** Why lines of the paste were left out, or nothing when none were. */
export function droppedLine(dropped: readonly (keyof typeof droppedWords)[]): string {
  if (dropped.length === 0) return '';
  const reasons = [...new Set(dropped)].map((reason) => droppedWords[reason]);
  return `${dropped.length} ${dropped.length === 1 ? 'line' : 'lines'} left out: ${reasons.join('; ')}. `;
}

/** "3 saved · 2 to check · 1 new project", and the private ones left out when there are some. */
export function countsLine(counts: { saved: number; toCheck: number; projects: number; skipped: number }): string {
  const line = `${counts.saved} saved · ${counts.toCheck} to check · ${counts.projects} new project${counts.projects === 1 ? '' : 's'}`;
  return counts.skipped > 0 ? `${line} · ${counts.skipped} left out as private` : line;
}
