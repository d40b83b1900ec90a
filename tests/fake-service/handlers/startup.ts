// What the signed-in window loads when it opens (the cortel's data, home, the first-run cards,
// the chat list) and the few changes a first look needs (saving a note, closing the checklist).
import { randomUUID } from 'node:crypto';
import { type Handlers, personalOf, signedIn } from '../call';
import type * as r from '../../../page/src/api/records';
import { type Wire, iso, typedNote } from '../fixtures';
import { type SignedIn, type World, contentOf, now, personById, waitingCount } from '../world';
import { refuse } from '../http';

export const startupHandlers: Handlers = {
  health: () => ({ ok: true, service: 'quillon-loopback' }),

  onboardingRegions: () => ({
    regions: [
      { id: 'us', name: 'United States', served: true, needsPlan: null },
      { id: 'eu', name: 'European Union', served: true, needsPlan: null },
    ],
  }),

  getToday: (call) => {
    const { world } = call;
    const session = signedIn(call);
    const content = contentOf(world, session.cortelId);
    const person = personById(world, session.personId);
    return {
      greeting: `Hello, ${person?.name.split(/\s+/)[0] ?? 'there'}`,
      toCheck: {
        count: waitingCount(content),
        items: content.review,
        groups: content.groups,
      },
      pickUp: content.pickUp,
      changes: content.memories.map((memory) => ({
        kind: memory.kind,
        area: memory.area,
        text: memory.text,
        when: 'Today',
        app: memory.source.app,
        at: memory.recordedAt,
        link: memory.source.link,
      })),
      comingUp: content.comingUp,
      stats: { ...content.figures, savesWeek: content.memories.length, memories: content.memories.length },
    };
  },

  listReview: (call) => {
    const content = contentOf(call.world, signedIn(call).cortelId);
    return {
      items: content.review,
      groups: content.groups,
      conflicts: content.conflicts,
      removedFiles: content.removedFiles,
      count: waitingCount(content),
    };
  },

  listAreas: (call) => {
    const content = contentOf(call.world, signedIn(call).cortelId);
    return { areas: content.areas, projects: content.projects };
  },

  listProjects: (call) => ({
    projects: contentOf(call.world, signedIn(call).cortelId).projects,
  }),

  listMemories: (call) => {
    const { areaId, projectId, kind, state } = call.query;
    const memories = contentOf(call.world, signedIn(call).cortelId).memories.filter(
      (memory) =>
        (areaId === undefined || memory.area.id === areaId) &&
        (projectId === undefined || memory.project?.id === projectId) &&
        (kind === undefined || memory.kind === kind) &&
        (state === undefined || memory.state === state),
    );
    return { memories };
  },

  listConnectors: (call) => ({
    connectors: contentOf(call.world, signedIn(call).cortelId).connectors,
  }),

  listConnections: (call) => ({
    mcpUrl: `${call.world.apiUrl}/mcp`,
    connections: contentOf(call.world, signedIn(call).cortelId).connections,
    available: ['cursor', 'codex', 'gemini'],
  }),

  getSessionCapture: (call) => {
    const { sessionCapture } = personalOf(call);
    return { on: sessionCapture, tools: sessionCapture ? ['claude_code'] : [], lastCaptureAt: null };
  },

  setSessionCapture: (call) => {
    const { body } = call;
    personalOf(call).sessionCapture = body.on;
    return { on: body.on, tools: body.on ? ['claude_code'] : [], lastCaptureAt: null };
  },

  saveNote: (call) => ({ memory: keepNote(call.world, signedIn(call), call.body), message: 'Saved. Your AI tools can use it now.' }),

  // The window's summary is its first line: the loopback service makes no summaries of its own.
  saveWindow: (call) => {
    const { world, body } = call;
    const session = signedIn(call);
    const content = contentOf(world, session.cortelId);
    const person = personById(world, session.personId);
    const area = content.areas[0];
    const project = content.projects.find((p) => p.id === body.projectId) ?? null;
    if (!person || !area) throw refuse(409, 'no_area', 'This cortel has no area to save into.');
    const firstLine = body.text.split('\n').find((line) => line.trim() !== '')?.trim() ?? body.text.trim();
    const memory = typedNote({
      id: randomUUID(),
      sourceId: randomUUID(),
      text: `${body.app}: ${firstLine.slice(0, 200)}`,
      kind: 'fact',
      area: { id: area.id, slug: area.slug, name: area.name, color: area.color },
      project: project && { id: project.id, slug: project.slug, name: project.name },
      by: person,
      at: iso(now(world)),
    });
    content.memories.unshift(memory);
    return { memories: [memory], reviewGroupId: null, message: `Saved what ${body.app} shows.` };
  },
};

/** Keeps a note the person typed (or had an AI tool save) as a memory of the cortel they act in:
 * in the area named, else the first one. */
export function keepNote(
  world: World,
  session: SignedIn,
  note: { text: string; kind?: Wire<typeof r.Memory>['kind']; areaId?: string; projectId?: string },
): Wire<typeof r.Memory> {
  const content = contentOf(world, session.cortelId);
  const person = personById(world, session.personId);
  const area = content.areas.find((a) => a.id === note.areaId) ?? content.areas[0];
  const project = content.projects.find((p) => p.id === note.projectId) ?? null;
  if (!person || !area) throw refuse(409, 'no_area', 'This cortel has no area to save into.');
  if (note.areaId !== undefined && area.id !== note.areaId) {
    throw refuse(404, 'not_found', 'That area isn’t here.');
  }
  const memory = typedNote({
    id: randomUUID(),
    sourceId: randomUUID(),
    text: note.text,
    kind: note.kind ?? 'fact',
    area: { id: area.id, slug: area.slug, name: area.name, color: area.color },
    project: project && { id: project.id, slug: project.slug, name: project.name },
    by: person,
    at: iso(now(world)),
  });
  content.memories.unshift(memory);
  return memory;
}
