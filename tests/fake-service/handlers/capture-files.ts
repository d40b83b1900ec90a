// Files of watched folders as the service keeps them: each upload that names its capture file is
// remembered with its bytes, and renames and deletions are recorded for the tests to read. The
// service answers a file whose upload is still on its way as waiting, to be told again once it is
// in; a file it never heard of is neither waiting nor counted, so it is not told again.
import { randomUUID } from 'node:crypto';
import { type Handlers, personalOf } from '../call';
import type { PersonalState } from '../world';

/** The files of `ids` the person's uploads are still bringing in, and those already in. */
function sorted(mine: PersonalState, ids: string[]) {
  return {
    waiting: ids.filter((id) => mine.captureFiles.get(id) === 'coming'),
    kept: ids.filter((id) => mine.captureFiles.get(id) === 'kept'),
  };
}

export const captureFileHandlers: Handlers = {
  uploadSource: (call) => {
    const { world, body } = call;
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
    if (body.captureFile !== undefined) personalOf(call).captureFiles.set(body.captureFile, 'kept');
    return job;
  },

  captureFilesRenamed: (call) => {
    const { waiting, kept } = sorted(personalOf(call), call.body.files.map((file) => file.file));
    const renamed = call.body.files.filter((file) => kept.includes(file.file));
    call.world.captureFiles.renamed.push(...renamed);
    return { waiting, renamed: renamed.length };
  },

  captureFilesRemoved: (call) => {
    const mine = personalOf(call);
    const { waiting, kept } = sorted(mine, call.body.files);
    // What was removed waits in To check now; the folder's file is gone for good.
    for (const id of kept) mine.captureFiles.delete(id);
    call.world.captureFiles.removed.push(...kept);
    return { waiting, toCheck: kept.length };
  },
};
