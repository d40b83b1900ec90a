// "@" and a few letters in the ask box: the projects the person may mean.

export interface Mention {
  /** Where the "@" stands. */
  start: number;
  query: string;
}

export const MENTION_LIST_MAX = 8;
const QUERY_MAX = 40;

/** The "@" mention that ends at the caret, if the text there is one. */
export function mentionAt(text: string, caret: number): Mention | null {
  const before = text.slice(0, caret);
  const at = before.lastIndexOf('@');
  if (at < 0) return null;
  if (at > 0 && !/\s/.test(before[at - 1]!)) return null;
  const query = before.slice(at + 1);
  if (query.length > QUERY_MAX || /[\n\r@]/.test(query)) return null;
  return { start: at, query };
}

/** Projects whose name starts with the query, or holds a word that does. */
export function projectsMatching<P extends { name: string }>(projects: readonly P[], query: string): P[] {
  const wanted = query.trim().toLowerCase();
  if (wanted === '') return projects.slice(0, MENTION_LIST_MAX);
  return projects
    .filter((project) => {
      const name = project.name.toLowerCase();
      return name.startsWith(wanted) || name.includes(` ${wanted}`);
    })
    .slice(0, MENTION_LIST_MAX);
}

/** The text with the mention replaced by the project's name and a space, and the caret after it. */
export function pickProject(text: string, mention: Mention, caret: number, name: string): { text: string; caret: number } {
  const inserted = `${name} `;
  return { text: text.slice(0, mention.start) + inserted + text.slice(caret), caret: mention.start + inserted.length };
}

/** Whether a picked project still counts: its name is still in the text. */
export function stillNamed(text: string, name: string): boolean {
  return text.toLowerCase().includes(name.toLowerCase());
}
