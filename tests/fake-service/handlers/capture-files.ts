// Files of watched folders as the service keeps them: each upload that names its capture file is
// remembered with its bytes, and renames and deletions are recorded for the tests to read. An id
// the service never received a file for is answered as waiting, as the service answers an id
// whose file is still on its way.
import { randomUUID } from 'node:crypto';
import type { Handlers } from '../call';
import type { World } from '../world';

const waiting = (world: World, ids: string[]) => ids.filter((id) => !world.captureFiles.uploads.some((u) => u.captureFile === id));

export const captureFileHandlers: Handlers = {
  uploadSource: ({ world, body }) => {
    const job = {
      id: randomUUID(),
      status: 'queued' as const,
      app: 'file',
      label: body.fileName,
      message: 'Waiting to be read.',
      found: [],
      reviewGroupId: null,
      sourceId: null,
    };
    world.captureFiles.uploads.push({ ...body, jobId: job.id });
    return job;
  },

  captureFilesRenamed: ({ world, body }) => {
    const ids = body.files.map((file) => file.file);
    const later = waiting(world, ids);
    const renamed = body.files.filter((file) => !later.includes(file.file));
    world.captureFiles.renamed.push(...renamed);
    return { waiting: later, renamed: renamed.length };
  },

  captureFilesRemoved: ({ world, body }) => {
    const later = waiting(world, body.files);
    const removed = body.files.filter((id) => !later.includes(id));
    world.captureFiles.removed.push(...removed);
    return { waiting: later, toCheck: removed.length };
  },
};
