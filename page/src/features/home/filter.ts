// The filter To check takes from its address: a project by id (named by it, in its area), else
// an area by slug.
import type { Area, Project } from '../../api/records';
import type { CheckFilter } from '../../domain/to-check/rows';

export function filterOf(
  q: Record<string, string>,
  projects: readonly Pick<Project, 'id' | 'name' | 'area'>[],
  areas: readonly Pick<Area, 'slug' | 'name'>[],
): CheckFilter | null {
  if (q.project) {
    const project = projects.find((candidate) => candidate.id === q.project);
    if (project) return { project: project.id, area: project.area.slug, label: project.name };
  }
  if (q.area) {
    const area = areas.find((candidate) => candidate.slug === q.area);
    if (area) return { project: null, area: area.slug, label: area.name };
  }
  return null;
}
