// Adding to a cortel beyond a typed note: a link read into To check, a file's reading followed
// as an ingest job, the pages of a bookmarks import read on request, and a saved note taken back.
import { randomUUID } from 'node:crypto';
import type * as r from '../../../page/src/api/records';
import { type Handlers, signedIn } from '../call';
import { type Wire, iso, typedNote } from '../fixtures';
import { refuse } from '../http';
import { type World, contentOf, now, personById } from '../world';

type IngestJob = Wire<typeof r.IngestJob>;


/** What reading a link or a file found: one note about it, waiting in To check. */
function foundIn(world: World, cortelId: string, personId: string, label: string): Wire<typeof r.Memory>[] {
  const content = contentOf(world, cortelId);
  const area = content.areas[0];
  const person = personById(world, personId);
  if (!area || !person) return [];
  const at = iso(now(world));
  const note = typedNote({
    id: randomUUID(),
    sourceId: randomUUID(),
    text: `${label} says the launch moved to June.`,
    kind: 'fact',
    area: { id: area.id, slug: area.slug, name: area.name, color: area.color },
    project: null,
    by: person,
    at,
  });
  return [{ ...note, state: 'pending_review' }];
}

/** Reading moves one step per read: queued, reading, then done with what it found. */
function advance(world: World, job: IngestJob, cortelId: string, personId: string): void {
  if (job.status === 'queued') {
    job.status = 'reading';
    job.message = 'Reading.';
  } else if (job.status === 'reading') {
    job.status = 'done';
    job.found = foundIn(world, cortelId, personId, job.label);
    job.reviewGroupId = job.found.length > 0 ? randomUUID() : null;
    job.sourceId = randomUUID();
    job.message = 'Read.';
  }
}

/** An upload's job seen as a reading. */
function readingOfJob(job: Wire<typeof r.Job>): IngestJob {
  const status = job.status === 'processing' ? 'reading' : job.status === 'done' ? 'done' : job.status === 'queued' ? 'queued' : 'failed';
  return {
    id: job.id,
    status,
    app: job.app,
    label: job.label,
    message: job.message ?? '',
    found: job.found,
    reviewGroupId: job.reviewGroupId,
    sourceId: job.sourceId,
  };
}

export const addingHandlers: Handlers = {
  addLink: (call) => {
    const { world, body } = call;
    const session = signedIn(call);
    let address: URL;
    try {
      address = new URL(body.url);
    } catch {
      throw refuse(422, 'bad_link', 'That isn’t a web address.');
    }
    if (address.protocol !== 'http:' && address.protocol !== 'https:') throw refuse(422, 'bad_link', 'Only web pages can be read.');
    const job: IngestJob = {
      id: randomUUID(),
      status: 'queued',
      app: 'web',
      label: address.host,
      message: 'Fetching the page.',
      found: [],
      reviewGroupId: null,
      sourceId: null,
    };
    world.ingests.set(job.id, { job, cortelId: session.cortelId });
    return { ...job };
  },

  getIngestJob: (call) => {
    const { world, params } = call;
    const session = signedIn(call);
    const reading = world.ingests.get(params.id);
    if (reading && reading.cortelId === session.cortelId) {
      advance(world, reading.job, session.cortelId, session.personId);
      return { ...reading.job };
    }
    const upload = world.jobs.get(params.id);
    if (!upload) throw refuse(404, 'not_found', 'That reading isn’t here.');
    const job = readingOfJob(upload.job);
    if (upload.job.status === 'queued') upload.job.status = 'processing';
    else if (upload.job.status === 'processing') {
      upload.job.status = 'done';
      upload.job.found = foundIn(world, session.cortelId, session.personId, upload.job.label);
      upload.job.reviewGroupId = upload.job.found.length > 0 ? randomUUID() : null;
      upload.job.finishedAt = iso(now(world));
    }
    return job;
  },

  readImportPages: ({ world, params, body }) => {
    const state = world.jobs.get(params.id);
    const imported = state?.job.imported;
    if (!state || !imported) throw refuse(404, 'not_found', 'That import isn’t here.');
    let queued = 0;
    for (const folder of imported.folders) {
      if (!body.folders.includes(folder.name)) continue;
      const room = Math.min(folder.items - folder.pagesRead, imported.pagesMax - imported.pagesRead - queued);
      if (room <= 0) continue;
      folder.pagesRead += room;
      queued += room;
    }
    imported.pagesRead += queued;
    const left = Math.max(0, 100 - imported.pagesRead);
    return { job: state.job, queued, autoPages: { used: imported.pagesRead, limit: 100, left, resetsAt: iso(new Date(now(world).getTime() + 86_400_000)) } };
  },

  deleteMemory: (call) => {
    const { world, params } = call;
    const content = contentOf(world, signedIn(call).cortelId);
    const before = content.memories.length;
    content.memories = content.memories.filter((memory) => memory.id !== params.id);
    if (content.memories.length === before) throw refuse(404, 'not_found', 'That memory isn’t here.');
    return { deleted: { memories: 1, sources: 0, projects: 0, areas: 0 }, message: 'Deleted.' };
  },
};
