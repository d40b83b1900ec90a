// The settings a person keeps for a cortel: the about page, saved instructions, routines,
// projects, exports and deletions (counted first, then confirmed with the phrase the count gave),
// and the browsers where the extension is signed in.
import { randomUUID } from 'node:crypto';
import type * as r from '../../../page/src/api/records';
import type { RouteName } from '../../../page/src/api/routes';
import { type Call, type Handlers, signedIn } from '../call';
import { type CortelContent, type Wire, iso, personRef } from '../fixtures';
import { refuse } from '../http';
import { contentOf, cortelById, now, personById } from '../world';

const HOUR_MS = 3_600_000;

function content<N extends RouteName>(call: Call<N>): CortelContent {
  return contentOf(call.world, signedIn(call).cortelId);
}

function areaRef(area: Wire<typeof r.AreaRef>): Wire<typeof r.AreaRef> {
  return { id: area.id, slug: area.slug, name: area.name, color: area.color };
}

function found<T>(item: T | undefined, what: string): T {
  if (item === undefined) throw refuse(404, 'not_found', `That ${what} isn’t here.`);
  return item;
}

/** The start and end of a time window, as the service reads it. */
function windowOf(world: Call<'previewDelete'>['world'], body: Wire<typeof r.TimeWindow>): { from: Date | null; to: Date } {
  const end = now(world);
  switch (body.window) {
    case 'hour':
      return { from: new Date(end.getTime() - HOUR_MS), to: end };
    case 'day':
      return { from: new Date(end.getTime() - 24 * HOUR_MS), to: end };
    case 'all':
      return { from: null, to: end };
    case 'range':
      if (!body.to) throw refuse(400, 'invalid', 'A range needs its end.');
      return { from: body.from ? new Date(body.from) : null, to: new Date(body.to) };
  }
}

/** What a window holds: the memories saved in it, their sources, and what waits in To check. */
function counted(holder: CortelContent, from: Date | null, to: Date) {
  const inside = (at: string) => (from === null || new Date(at) >= from) && new Date(at) <= to;
  const memories = holder.memories.filter((memory) => inside(memory.recordedAt));
  const toCheck = holder.review.filter((item) => inside(item.createdAt)).length;
  const sources = new Set(memories.map((memory) => memory.source.id)).size;
  const counts = { sources, memories: memories.length, toCheck, files: 0, chats: 0 };
  const items = sources + memories.length + toCheck;
  // The phrase names the count, so a count that changed since the preview refuses the delete.
  return { memories, counts, items, confirm: `delete ${items} items` };
}

export const accountHandlers: Handlers = {
  getBook: (call) => ({ sections: content(call).account.book.map((section) => ({ ...section })) }),

  updateBookSection: (call) => {
    const section = found(content(call).account.book.find((s) => s.id === call.params.id), 'section');
    const person = personById(call.world, signedIn(call).personId);
    section.body = call.body.body;
    if (call.body.title !== undefined) section.title = call.body.title;
    section.version = (section.version ?? 1) + 1;
    section.editedAt = iso(now(call.world));
    section.editedLabel = `${person ? personRef(person).short : 'Someone'}, just now`;
    return { section: { ...section } };
  },

  listSkills: (call) => ({ skills: content(call).account.skills.map((skill) => ({ ...skill })) }),

  createSkill: (call) => {
    const holder = content(call);
    const area = found(holder.areas.find((a) => a.id === call.body.areaId), 'area');
    const person = found(personById(call.world, signedIn(call).personId), 'person');
    const skill = {
      id: randomUUID(),
      slug: call.body.name.toLowerCase().replace(/[^a-z0-9]+/g, '-'),
      name: call.body.name,
      area: areaRef(area),
      description: call.body.description,
      body: call.body.body,
      version: 1,
      uses: 0,
      lastUsedAt: null,
      by: personRef(person),
      approved: true,
      agents: [],
      stale: false,
    };
    holder.account.skills.push(skill);
    return { skill: { ...skill } };
  },

  deleteSkill: (call) => {
    const holder = content(call);
    found(holder.account.skills.find((s) => s.id === call.params.id), 'instruction');
    holder.account.skills = holder.account.skills.filter((s) => s.id !== call.params.id);
    return { ok: true };
  },

  listRoutines: (call) => ({ routines: content(call).account.routines.map((routine) => ({ ...routine })) }),

  updateRoutine: (call) => {
    const routine = found(content(call).account.routines.find((r) => r.id === call.params.id), 'routine');
    if (call.body.enabled !== undefined) routine.enabled = call.body.enabled;
    if (call.body.when !== undefined) routine.when = call.body.when;
    return { routine: { ...routine } };
  },

  createProject: (call) => {
    const holder = content(call);
    const area = found(holder.areas.find((a) => a.id === call.body.areaId), 'area');
    const person = found(personById(call.world, signedIn(call).personId), 'person');
    const by = personRef(person);
    const project = {
      id: randomUUID(),
      slug: call.body.name.toLowerCase().replace(/[^a-z0-9]+/g, '-'),
      name: call.body.name,
      area: areaRef(area),
      status: 'New',
      statusAt: null,
      health: 'good' as const,
      progress: 0,
      summary: call.body.summary ?? '',
      next: '',
      lead: by,
      team: [by],
      lastActivityAt: null,
      counts: { memories: 0, toCheck: 0 },
      settings: { markKind: 'cortel' as const, markIcon: null, instructions: '', uses: 'project' as const },
      canChange: true,
    };
    holder.projects.push(project);
    return { project: { ...project } };
  },

  deleteArea: (call) => {
    const holder = content(call);
    const area = found(holder.areas.find((a) => a.id === call.params.id), 'area');
    const memories = holder.memories.filter((memory) => memory.area.id === area.id);
    const projects = holder.projects.filter((project) => project.area.id === area.id);
    holder.areas = holder.areas.filter((a) => a.id !== area.id);
    holder.memories = holder.memories.filter((memory) => memory.area.id !== area.id);
    holder.projects = holder.projects.filter((project) => project.area.id !== area.id);
    return {
      deleted: { memories: memories.length, sources: new Set(memories.map((m) => m.source.id)).size, projects: projects.length, areas: 1 },
      message: `${area.name} is deleted.`,
    };
  },

  deleteCortel: (call) => {
    const session = signedIn(call);
    const cortel = found(cortelById(call.world, session.cortelId), 'cortel');
    if (call.body.confirm !== cortel.name) throw refuse(400, 'confirm_mismatch', `Type ${cortel.name} to delete it.`);
    const holder = content(call);
    const deleted = { memories: holder.memories.length, sources: 0, projects: holder.projects.length, areas: holder.areas.length };
    for (const person of call.world.people) person.memberships = person.memberships.filter((m) => m.cortelId !== cortel.id);
    call.world.cortels = call.world.cortels.filter((c) => c.id !== cortel.id);
    call.world.content.delete(cortel.id);
    return { deleted, message: `${cortel.name} is deleted. Its key is destroyed.` };
  },

  startExport: (call) => {
    const area = call.body.scope === 'area' ? content(call).areas.find((a) => a.id === call.body.areaId) : undefined;
    if (call.body.scope === 'area' && !area) throw refuse(404, 'not_found', 'That area isn’t here.');
    const started = {
      id: randomUUID(),
      scope: call.body.scope,
      area: area ? areaRef(area) : null,
      status: 'queued' as const,
      url: null,
      createdAt: iso(now(call.world)),
    };
    call.world.exports.set(started.id, started);
    return { ...started };
  },

  getExport: (call) => {
    const known = found(call.world.exports.get(call.params.id), 'export');
    if (known.status === 'queued') known.status = 'running';
    else if (known.status === 'running') {
      known.status = 'done';
      known.url = `${call.world.storageUrl}/exports/${known.id}.zip`;
    }
    return { ...known };
  },

  previewDelete: (call) => {
    const { from, to } = windowOf(call.world, call.body);
    const { counts, items, confirm } = counted(content(call), from, to);
    return { from: from ? iso(from) : null, to: iso(to), counts, items, confirm };
  },

  deleteWindow: (call) => {
    const holder = content(call);
    const { from, to } = windowOf(call.world, call.body);
    const { memories, items, confirm } = counted(holder, from, to);
    if (call.body.confirm !== confirm) {
      throw refuse(409, 'confirm_changed', `What this window holds changed. Type “${confirm}” to delete it.`);
    }
    const gone = new Set(memories.map((memory) => memory.id));
    holder.memories = holder.memories.filter((memory) => !gone.has(memory.id));
    return {
      deleted: { memories: memories.length, sources: new Set(memories.map((m) => m.source.id)).size, projects: 0, areas: 0 },
      message: `Deleted ${items} items.`,
    };
  },

  listBrowsers: (call) => ({ browsers: call.world.browsers.map((browser) => ({ ...browser })) }),

  signOutBrowser: (call) => {
    found(call.world.browsers.find((b) => b.id === call.params.id), 'browser');
    call.world.browsers = call.world.browsers.filter((b) => b.id !== call.params.id);
    return { ok: true };
  },
};
