// The map's graph: one node per area, project and saved memory of the cortel, with a starting
// direction on the sphere the page lays out afresh.
import { type Handlers, signedIn } from '../call';
import { contentOf } from '../world';

const RADIUS = 230;

export const mapHandlers: Handlers = {
  getMap: (call) => {
    const content = contentOf(call.world, signedIn(call).cortelId);
    const place = (i: number, n: number, r: number) => {
      const y = 1 - (2 * (i + 0.5)) / Math.max(n, 1);
      const a = i * 2.39996;
      const flat = Math.sqrt(1 - y * y);
      return { x: Math.cos(a) * flat * r, y: y * r, z: Math.sin(a) * flat * r };
    };
    const base = { memoryKind: null, app: null, size: 1, changedAt: null, cluster: null };
    const nodes = [
      ...content.areas.map((area, i) => ({ ...base, id: `a:${area.slug}`, kind: 'area' as const, label: area.name, area: area.slug, ...place(i, content.areas.length, RADIUS * 1.04) })),
      ...content.projects.map((project, i) => ({ ...base, id: `p:${project.id}`, kind: 'project' as const, label: project.name, area: project.area.slug, ...place(i, content.projects.length, 225.4) })),
      ...content.memories.map((memory, i) => ({
        ...base,
        id: memory.id,
        kind: 'memory' as const,
        label: memory.text,
        area: memory.area.slug,
        memoryKind: memory.kind,
        app: memory.source.app,
        changedAt: memory.recordedAt,
        ...place(i, content.memories.length, RADIUS * 0.89),
      })),
    ];
    return {
      version: `v${content.memories.length}`,
      counts: { items: nodes.length, links: 0 },
      nodes,
      clusters: [],
      edges: [],
    };
  },
};
