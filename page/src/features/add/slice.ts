// The add slice: bringing files, links, chat exports and imports in, and saving notes and windows
// from the chat. What it brings in shows in the chat (the ask slice's) and arrives on the map
// (the apps slice's).
import type { UploadProvider, UploadState, Job } from '../../api/records';
import { defineSlice, type SliceCtx } from '../../controller/slice';
import { setterOf } from '../../controller/store';
import type { SavedNote } from '../../domain/chat-rows/chat-entry';
import { savingActions } from './saving';
import { uploadActions } from './uploads';

/** An import started from this window. */
export interface ImportRun {
  key: string;
  name: string;
  kind: string;
  provider: UploadProvider | null;
  uploaded: number | null;
  job: Job | null;
  failed: string | null;
  pages: string | null;
}

export interface AddState {
  addOpen: boolean;
  imports: ImportRun[];
  /** Uploads that stopped when the page last closed, until they are carried on or forgotten. */
  unfinished: UploadState[];
  /** The notes saved during this visit, newest first. */
  saved: SavedNote[];
}

function addActions(ctx: SliceCtx<AddState, 'ask' | 'apps'>) {
  const uploads = uploadActions(ctx);
  // The unfinished uploads are told once per controller, not at every start.
  let told = false;
  return {
    ...savingActions(ctx),
    ...uploads,
    setAddOpen: setterOf(ctx.state, 'addOpen'),

    /** Connects an app from the sheet, which closes for the app's sign-in window. */
    connectApp(app: string): Promise<void> {
      ctx.state.set({ addOpen: false });
      return ctx.needs.apps.connect(app);
    },

    tellUnfinished(): void {
      if (told) return;
      told = true;
      uploads.readUnfinished();
    },
  };
}

export const addSlice = defineSlice({
  key: 'add',
  needs: ['ask', 'apps'],
  initial: (): AddState => ({ addOpen: false, imports: [], unfinished: [], saved: [] }),
  actions: addActions,
  start: (actions) => {
    actions.tellUnfinished();
    return () => {};
  },
});

declare module '../../controller/slice' {
  interface Slices {
    add: typeof addSlice;
  }
}
