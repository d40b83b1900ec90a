// What the quick answers and a sorted paste save: the projects the cortel does not have yet, made
// in the work area, and the first draft of About you. Both steps save the same way so a project
// named twice, in any case or spacing, is made once.
import { ApiError, type ApiClient } from '../../../api/client';
import type { Area, ProjectRef } from '../../../api/records';
import { sameName } from '../desk-merge';

export const SAVE_FAILED = 'That didn’t save. Check your connection and try again.';

/** The service's own sentence when it refused, else the step's. */
export function failureOf(error: unknown, fallback: string): string {
  return (error instanceof ApiError ? error.refusal : null) ?? fallback;
}

/** The area new projects go into: the one with slug "work", else the first. */
export function workArea(areas: readonly Area[]): Area | null {
  return areas.find((area) => area.slug === 'work') ?? areas[0] ?? null;
}

/** The wanted names the cortel has no project for yet, each once, trimmed, in the order wanted. */
export function namesToCreate(existing: readonly string[], wanted: readonly string[]): string[] {
  const known = new Set(existing.map(sameName));
  const out: string[] = [];
  for (const name of wanted) {
    const key = sameName(name);
    if (key === '' || known.has(key)) continue;
    known.add(key);
    out.push(name.trim().replace(/\s+/g, ' '));
  }
  return out;
}

/** The cortel's projects by compared name, the ones asked for made first when they are new. */
export async function ensureProjects(client: ApiClient, wanted: readonly string[]): Promise<Map<string, ProjectRef>> {
  const { areas, projects } = await client.call('listAreas');
  const byName = new Map<string, ProjectRef>(projects.map((project) => [sameName(project.name), project]));
  const missing = namesToCreate(
    projects.map((project) => project.name),
    wanted,
  );
  if (missing.length === 0) return byName;
  const area = workArea(areas);
  // Without an area there is nowhere to make a project; the step says it did not save.
  if (!area) throw new Error('The cortel has no area to make projects in');
  for (const name of missing) {
    const { project } = await client.call('createProject', { body: { areaId: area.id, name } });
    byName.set(sameName(project.name), project);
  }
  return byName;
}

export interface BookDraft {
  whatYouDo: string;
  workingOn: string;
  howAiHelps: string;
}
