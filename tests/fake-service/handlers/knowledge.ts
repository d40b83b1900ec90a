// The pages of one thing: a saved memory with its history, a document with what came from it and
// its original file, and a project with everything saved about it.
import type * as r from '../../../page/src/api/records';
import { type Handlers, signedIn } from '../call';
import { type CortelContent, type Wire, iso } from '../fixtures';
import { refuse } from '../http';
import { contentOf, now } from '../world';

type Memory = Wire<typeof r.Memory>;

const FIVE_MINUTES = 5 * 60_000;

/** Every memory of the cortel, saved or waiting. */
export function allMemories(content: CortelContent): Memory[] {
  return [
    ...content.memories,
    ...content.review.map((item) => item.memory),
    ...content.groups.flatMap((group) => group.items),
  ];
}

/** The source `id` as a document, from the memories that came from it. */
export function documentOf(content: CortelContent, id: string) {
  const from = allMemories(content).filter((memory) => memory.source.id === id);
  const first = from[0];
  if (!first) throw refuse(404, 'not_found', 'That document isn’t here.');
  const { source } = first;
  return {
    from,
    document: {
      sourceId: source.id,
      app: source.app,
      title: source.title,
      kind: source.kind,
      url: source.url,
      openLabel: source.openLabel,
      at: source.at,
      memoryCount: from.length,
      area: first.area,
      canMove: first.canMove ?? false,
    },
  };
}

export const knowledgeHandlers: Handlers = {
  getMemory: (call) => {
    const content = contentOf(call.world, signedIn(call).cortelId);
    const memories = allMemories(content);
    const memory = memories.find((candidate) => candidate.id === call.params.id);
    if (!memory) throw refuse(404, 'not_found', 'That saved item isn’t here.');
    // Its history: itself and, one step at a time, what it replaced.
    const chain: Memory[] = [memory];
    for (let older = memory; older.replaces; ) {
      const next = memories.find((candidate) => candidate.id === older.replaces);
      if (!next || chain.includes(next)) break;
      chain.push(next);
      older = next;
    }
    return {
      memory,
      history: chain.map((entry) => ({
        memoryId: entry.id,
        text: entry.text,
        recordedAt: entry.recordedAt,
        validTo: entry.validTo,
        source: entry.source,
        current: entry === memory,
      })),
      related: [],
    };
  },

  getDocument: (call) => {
    const content = contentOf(call.world, signedIn(call).cortelId);
    const { document, from } = documentOf(content, call.params.id);
    return {
      document,
      source: from[0]!.source,
      memories: from,
      project: from[0]!.project,
      original: content.originals[document.sourceId] ?? null,
    };
  },

  linkOriginal: (call) => {
    const { world } = call;
    const content = contentOf(world, signedIn(call).cortelId);
    // A meeting's recording is an original too: the audio its note names.
    const file = [...Object.values(content.originals), ...[...world.recordings.values()].flatMap((state) => (state.note?.audio ? [state.note.audio] : []))].find(
      (original) => original.objectId === call.params.id,
    );
    if (!file) throw refuse(404, 'not_found', 'That file isn’t here.');
    const url = new URL(`/files/${file.objectId}/${encodeURIComponent(file.name)}`, world.storageUrl);
    url.searchParams.set('disposition', call.body.disposition ?? 'inline');
    return { url: url.href, expiresAt: iso(new Date(now(world).getTime() + FIVE_MINUTES)) };
  },

  getProject: (call) => {
    const content = contentOf(call.world, signedIn(call).cortelId);
    const project = content.projects.find((candidate) => candidate.id === call.params.id);
    if (!project) throw refuse(404, 'not_found', 'That project isn’t here.');
    const inProject = (memory: Memory) => memory.project?.id === project.id;
    const memories = content.memories.filter(inProject);
    const toCheck = content.review.filter((item) => inProject(item.memory));
    const sources = [...new Map(memories.map((memory) => [memory.source.id, memory.source])).values()];
    return {
      project,
      memories,
      waiting: toCheck.map((item) => item.memory),
      timeline: [],
      sources,
      meetings: [],
      toCheck,
      openQuestions: [],
      nextSteps: [],
      changes: memories.map((memory) => ({
        memoryId: memory.id,
        kind: memory.kind,
        text: memory.text,
        at: memory.recordedAt,
        change: memory.replaces ? ('replaced' as const) : ('new' as const),
      })),
      people: [],
    };
  },

  updateProjectSettings: (call) => {
    const content = contentOf(call.world, signedIn(call).cortelId);
    const at = content.projects.findIndex((candidate) => candidate.id === call.params.id);
    const project = content.projects[at];
    if (!project) throw refuse(404, 'not_found', 'That project isn’t here.');
    if (!project.canChange) throw refuse(403, 'forbidden', `Only people who can change ${project.area.name} can change these settings.`);
    const settings = { ...project.settings, ...call.body };
    if (settings.markKind === 'icon' && settings.markIcon === null) throw refuse(400, 'invalid', 'Choose an icon for the mark.');
    const changed = { ...project, settings };
    content.projects[at] = changed;
    return { project: changed };
  },
};
