// A pasted AI memory after sorting: the prompt that asks an AI tool for it, the rows the person
// keeps, fixes or removes, what About you gets of them, and what the desk shows.
import type { Memory, ProjectRef } from '../../../api/records';
import { type DeskPart, type PasteRow, sameName } from '../desk-merge';
import type { DeskItem, DeskItemState } from '../desk-story';
import type { BookDraft } from './saving';

export const PASTE_PROMPT = [
  'Write out what you know about me from your memory and our past chats, so I can move it to my work memory app. Use my own words where you can.',
  '',
  'Use these headings, one short line per item:',
  'About me: who I am and what I do.',
  'Projects: one line per project or piece of work, with where it stands.',
  "How I like AI to help: rules I've asked you to follow.",
  'Decisions: things I decided, with the date if you know it.',
  'Preferences, facts and lessons: anything else about my work that still holds.',
  '',
  "Leave out passwords and codes, money amounts, health, family members' names, anything about children, my home address and ID numbers. Put everything in one block I can copy, and tell me if there's more you didn't include.",
].join('\n');

/** The most the sorting route reads; a longer paste is cut there and read in part. */
export const PASTE_LIMIT = 80_000;

/** A row under review: as sorted, its text as fixed, and whether it was removed. */
export type ReviewRow = PasteRow & { removed: boolean };

export const SECTIONS = [
  { id: 'who', title: 'Who I am' },
  { id: 'working', title: 'Working on' },
  { id: 'ai', title: 'Rules for AI' },
  { id: 'projects', title: 'Projects' },
  { id: 'items', title: 'Things to save' },
] as const;

const aboutKinds = { who: 'fact', working: 'status', ai: 'preference' } as const;

/** The rows "Save" takes: not removed and not emptied by a fix. */
export function keptRows(rows: readonly ReviewRow[]): ReviewRow[] {
  return rows.filter((row) => !row.removed && row.text.trim() !== '');
}

const ofSection = <S extends PasteRow['section']>(rows: readonly ReviewRow[], section: S) =>
  rows.filter((row): row is Extract<ReviewRow, { section: S }> => row.section === section);

/** About you's first draft from the kept rows, or null when no About-you row was kept. */
export function pasteBook(rows: readonly ReviewRow[]): BookDraft | null {
  const kept = keptRows(rows);
  const texts = (section: 'who' | 'working' | 'ai') => ofSection(kept, section).map((row) => row.text.trim());
  if (texts('who').length + texts('working').length + texts('ai').length === 0) return null;
  const projects = ofSection(kept, 'projects').map((row) => (row.status.trim() ? `${row.text.trim()}: ${row.status.trim()}` : row.text.trim()));
  return {
    whatYouDo: texts('who').join(' '),
    workingOn: [...texts('working'), ...projects].join(', '),
    howAiHelps: texts('ai').join(' '),
  };
}

/** What saving gave back: the cortel's projects by compared name and each saved item's memory,
 * by the row's place in the review. */
export interface PasteSaved {
  projects: ReadonlyMap<string, ProjectRef>;
  memories: ReadonlyMap<number, Memory>;
}

/** The kept rows on the desk: not saved yet while on screen, then as saved (an item whose memory
 * is not active waits in To check). */
export function pasteDesk(rows: readonly ReviewRow[], saved: PasteSaved | null): DeskPart {
  const projects = new Map<string, { id: string; name: string; area: null }>();
  const projectFor = (name: string | null) => {
    if (!name || sameName(name) === '') return null;
    const key = sameName(name);
    const known = projects.get(key);
    if (known) return known.id;
    const ref = saved?.projects.get(key);
    if (ref) projects.set(key, { id: ref.id, name: ref.name, area: null });
    return ref?.id ?? null;
  };
  rows.forEach((row, at) => {
    if (row.section !== 'projects' || row.removed || row.text.trim() === '') return;
    const key = sameName(row.text);
    if (projects.has(key)) return;
    const ref = saved?.projects.get(key);
    projects.set(key, { id: ref?.id ?? `paste:${at}`, name: ref?.name ?? row.text.trim(), area: null });
  });
  const items: DeskItem[] = [];
  rows.forEach((row, at) => {
    if (row.removed || row.text.trim() === '' || row.section === 'projects') return;
    if (row.section === 'items') {
      const memory = saved?.memories.get(at);
      if (saved && !memory) return;
      const state: DeskItemState = !memory ? 'unsaved' : memory.state === 'active' ? 'saved' : 'to_check';
      items.push({ id: memory?.id ?? `paste:${at}`, kind: row.kind, label: row.text.trim(), state, projectId: projectFor(row.project) });
    } else {
      items.push({ id: `paste:${at}`, kind: aboutKinds[row.section], label: row.text.trim(), about: true, state: saved ? 'saved' : 'unsaved' });
    }
  });
  return { projects: [...projects.values()], items };
}
