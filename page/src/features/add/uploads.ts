// Bringing files, chat exports, links and imports into the cortel from this window: each is
// uploaded (carrying on where an earlier upload stopped), read by the service as a job, and what
// it found waits in To check.
import type { IngestJob, Job, ReviewGroup, UploadProvider, UploadState } from '../../api/records';
import { appOf } from '../../api/catalogue';
import { jobShown } from '../../api/contract';
import {
  type UploadRequest,
  carryOnRequest,
  forgetUpload,
  listUnfinished,
  uploadFailureText,
} from '../../api/unfinished';
import { resumableUpload } from '../../api/upload';
import { countPhrase } from '../../kit/format';
import { play } from '../../kit/sounds';
import { toast } from '../../kit/toast';
import { pageGroup, readNewGroups } from '../../controller/to-check';
import { refusalOr } from '../../controller/failures';
import { pollWhile } from '../../controller/polling';
import type { SliceCtx } from '../../controller/slice';
import type { ChatEntry } from '../../domain/chat-rows/chat-entry';
import type { AddState, ImportRun } from './slice';

type IngestEntry = Extract<ChatEntry, { k: 'ingest' }>;

const stillComing = (phase: string) => phase === 'queued' || phase === 'reading';

/** A link as the chat names it: without its web scheme and a final "/". */
export function linkLabel(url: string): string {
  return url.replace(/^[a-z][a-z0-9+.-]*:\/\//i, '').replace(/\/$/, '');
}

/** The app of a chat export's provider. */
function exportApp(provider: UploadProvider | string): string {
  return provider === 'chatgpt' ? 'gpt' : 'claude';
}

/** The toast that tells, once at load, of uploads that stopped when the page closed. */
export function unfinishedSentence(unfinished: UploadState[]): string | null {
  if (unfinished.length === 0) return null;
  if (unfinished.length > 1) return `${countPhrase(unfinished.length, 'upload')} didn’t finish. Choose them again in Add to carry on.`;
  const only = unfinished[0]!;
  const where = only.kind === 'recording' ? 'Upload it again from Record' : 'Choose it again in Add';
  return `${only.name} didn’t finish uploading. ${where} to carry on.`;
}

interface Ingest {
  label: string;
  app: string;
  /** Uploads (or hands over) and gives the job to read. */
  start: (onPercent: (percent: number) => void) => Promise<{ id: string }>;
  /** The sentence of a failure before the job is known, when the service gave none. */
  failure: (error: unknown) => string;
  fromLink: boolean;
}

export function uploadActions(ctx: SliceCtx<AddState, 'ask' | 'apps'>) {
  const { state: store, data, client } = ctx;
  const { ask, apps } = ctx.needs;
  const updateEntry = (id: number, change: Partial<IngestEntry>) => ask.updateEntry(id, 'ingest', change);

  function updateImport(key: string, change: Partial<ImportRun>): void {
    store.set((state) => ({ imports: state.imports.map((run) => (run.key === key ? { ...run, ...change } : run)) }));
  }

  /** Percent reports, only when the whole percent changed. */
  function percentOf(report: (percent: number) => void) {
    let last = -1;
    return (loaded: number, total: number) => {
      const percent = total === 0 ? 0 : Math.floor((loaded / total) * 100);
      if (percent !== last) report((last = percent));
    };
  }

  /** Puts what a finished job found at the top of To check, as one group. */
  function foundGroup(job: IngestJob, label: string, fromLink: boolean): string | null {
    const first = job.found[0];
    if (!first) return null;
    const group: ReviewGroup = {
      id: job.reviewGroupId ?? job.id,
      app: job.app,
      title: `${countPhrase(job.found.length, 'thing')} from ${label}`,
      detail: `${fromLink ? 'From a web page' : 'From your upload'} · just now`,
      area: first.area,
      recordingId: null,
      items: job.found,
      createdAt: new Date().toISOString(),
    };
    data.set((state) => ({ groups: [pageGroup(group, job.reviewGroupId), ...state.groups.filter((shown) => shown.id !== group.id)] }));
    return group.id;
  }

  async function ingest({ label, app, start, failure, fromLink }: Ingest): Promise<void> {
    store.set({ addOpen: false });
    const id = ask.post({ k: 'ingest', label, app, job: null, uploaded: null, groupId: null });
    let started: { id: string };
    try {
      started = await start((percent) => updateEntry(id, { uploaded: percent }));
    } catch (error) {
      console.error('Quillon could not send something to read', error);
      updateEntry(id, { failed: refusalOr(error, failure(error)) });
      play('error');
      return;
    }
    try {
      const job = await pollWhile(
        () => client.call('getIngestJob', { params: { id: started.id } }),
        (read) => stillComing(read.status),
        ctx.life.signal,
        (read) => updateEntry(id, { job: read }),
      );
      if (job.status === 'failed') {
        play('error');
        return;
      }
      const groupId = foundGroup(job, label, fromLink);
      const arrival = { key: `ingest-${id}`, app, label, found: job.found, group: groupId, connected: false };
      apps.arrived(arrival);
      updateEntry(id, { groupId });
      play('saved');
    } catch (error) {
      if (ctx.life.signal.aborted) return;
      console.error('Quillon could not follow what it is reading', error);
      updateEntry(id, { failed: refusalOr(error, uploadFailureText(error)) });
      play('error');
    }
  }

  const upload = (request: UploadRequest) => (onPercent: (percent: number) => void) =>
    resumableUpload(client, request, { onProgress: percentOf(onPercent) });

  function ingestFile(file: File, options: { areaId?: string; projectId?: string } = {}): Promise<void> {
    return ingest({
      label: file.name,
      app: 'file',
      start: upload({ file, kind: 'file', ...options }),
      failure: uploadFailureText,
      fromLink: false,
    });
  }

  function ingestChatExport(file: File, provider: UploadProvider): Promise<void> {
    const app = exportApp(provider);
    return ingest({
      label: `${appOf(app).name} export`,
      app,
      start: upload({ file, kind: 'chat_export', provider }),
      failure: uploadFailureText,
      fromLink: false,
    });
  }

  async function importFile(file: File, kind: 'bookmarks' | 'notes_zip', provider: UploadProvider | null): Promise<void> {
    const key = `import-${ctx.nextChatId()}`;
    const run: ImportRun = { key, name: file.name, kind, provider, uploaded: null, job: null, failed: null, pages: null };
    store.set((state) => ({ imports: [...state.imports, run] }));
    try {
      const started = await resumableUpload(
        client,
        { file, kind, ...(provider ? { provider } : {}) },
        { onProgress: percentOf((percent) => updateImport(key, { uploaded: percent })) },
      );
      const job: Job = await pollWhile(
        () => client.call('getJob', { params: { id: started.id } }),
        (read) => stillComing(jobShown(read.status)),
        ctx.life.signal,
        (read) => updateImport(key, { job: read }),
      );
      if (jobShown(job.status) === 'failed') {
        play('error');
        return;
      }
      await readNewGroups(client, data, ctx.answering);
      play('saved');
    } catch (error) {
      if (ctx.life.signal.aborted) return;
      console.error('Quillon could not import a file', error);
      updateImport(key, { failed: uploadFailureText(error) });
      play('error');
    }
  }

  return {
    ingestFile,
    ingestChatExport,
    importFile,

    ingestLink(url: string): Promise<void> {
      return ingest({
        label: linkLabel(url),
        app: 'web',
        start: () => client.call('addLink', { body: { url } }),
        failure: () => 'That link couldn’t be added. Try again.',
        fromLink: true,
      });
    },

    async readImportPages(key: string, jobId: string, folders: string[]): Promise<void> {
      try {
        const { queued, job } = await client.call('readImportPages', { params: { id: jobId }, body: { folders } });
        updateImport(key, {
          job,
          pages:
            queued > 0
              ? `Reading ${countPhrase(queued, 'page')}. What Quillon finds in them waits in To check.`
              : 'Those pages were already read.',
        });
      } catch (error) {
        console.error('Quillon could not read the pages of an import', error);
        updateImport(key, { pages: refusalOr(error, 'The pages couldn’t be read. Try again.') });
      }
    },

    /** Carries on an upload that stopped, with the file chosen again. */
    resumeUpload(entry: UploadState, file: File): Promise<void> {
      store.set((state) => ({ unfinished: state.unfinished.filter((other) => other.key !== entry.key) }));
      if (entry.kind === 'bookmarks' || entry.kind === 'notes_zip') return importFile(file, entry.kind, entry.provider ?? null);
      if (entry.kind === 'chat_export') return ingestChatExport(file, entry.provider === 'chatgpt' ? 'chatgpt' : 'claude');
      const { areaId, projectId } = carryOnRequest(entry, file);
      return ingestFile(file, { ...(areaId ? { areaId } : {}), ...(projectId ? { projectId } : {}) });
    },

    forgetUnfinished(entry: UploadState): void {
      forgetUpload(entry.key);
      store.set((state) => ({ unfinished: state.unfinished.filter((other) => other.key !== entry.key) }));
    },

    /** Reads the unfinished uploads of this page and tells of them once. */
    readUnfinished(): void {
      const unfinished = listUnfinished();
      store.set({ unfinished });
      const sentence = unfinishedSentence(unfinished);
      if (sentence) toast(sentence);
    },
  };
}
