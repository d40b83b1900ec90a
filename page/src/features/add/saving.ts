// Saving from the chat: a typed or spoken note, or the text of the window in front.
import type { Memory, WindowText } from '../../api/records';
import { extractNote } from '../../domain/ask-box/intent';
import { toast } from '../../kit/toast';
import { refusalOr } from '../../controller/failures';
import type { SliceCtx } from '../../controller/slice';
import type { AddState } from './slice';

export const NOTHING_TO_SAVE = 'Nothing to save yet. Say or type the note itself, like “Ines wants the forecast in pounds.”';

/** The front window's text as the person chose to share it. */
export interface SharedWindow extends WindowText {
  selection?: boolean;
}

/** "App: Title", or the app alone when the window has no title. */
export function windowLabel(shown: Pick<WindowText, 'app' | 'title'>): string {
  return shown.title.trim() === '' ? shown.app : `${shown.app}: ${shown.title}`;
}

export function savingActions(ctx: SliceCtx<AddState, 'ask'>) {
  const { state: store, client } = ctx;
  const { ask } = ctx.needs;
  /** The chat entries whose Undo is on its way to the service. */
  const undoing = new Set<number>();
  return {
    /** Saves a note; a refusal is left to the caller, which words it with `saveFailureText`. */
    async saveNote(text: string, voice = false, projectId?: string): Promise<void> {
      const note = extractNote(text);
      if (note.check === 'empty') {
        toast(NOTHING_TO_SAVE);
        return;
      }
      let body = { text: note.text, projectId };
      if (note.project !== null) {
        const named = note.project.toLowerCase();
        const project = ctx.data.get().projects.find((candidate) => candidate.name.toLowerCase() === named);
        body = project ? { text: note.text, projectId: project.id } : { text: `Project ${note.project}: ${note.text}`, projectId: undefined };
      }
      const saved = await client.call('saveNote', {
        body: body.projectId === undefined ? { text: body.text } : { text: body.text, projectId: body.projectId },
      });
      const entry = { ...saved, voice };
      store.set((state) => ({ saved: [entry, ...state.saved] }));
      ask.post({ k: 'saved', note: entry });
    },

    async saveWindow(shared: SharedWindow): Promise<void> {
      const id = ask.post({ k: 'window', label: windowLabel(shared) });
      const settle = (change: { found?: Memory[]; message?: string; failed?: string }) => ask.updateEntry(id, 'window', change);
      try {
        const saved = await client.call('saveWindow', { body: { ...shared, selection: shared.selection ?? false } });
        settle({ found: saved.memories, message: saved.message });
      } catch (error) {
        console.error('Quillon could not save a window', error);
        settle({ failed: refusalOr(error, 'Couldn’t save this window. Nothing was saved. Try again.') });
      }
    },

    /** Takes back the note of the chat entry whose Undo was pressed. The note is already in the
     * cortel (and in reach of the AI tools), so it is deleted there before the chat says it was
     * undone. A second press while the first is still on its way sends nothing. */
    async undoSave(entryId: number): Promise<void> {
      if (undoing.has(entryId)) return;
      const entry = ask.entry(entryId);
      if (!entry || entry.k !== 'saved') return;
      const { note } = entry;
      undoing.add(entryId);
      try {
        await client.call('deleteMemory', { params: { id: note.memory.id } });
      } catch (error) {
        console.error('Quillon could not take back a saved note', error);
        toast.error(refusalOr(error, 'That didn’t work. The note is still saved; try again.'));
        return;
      } finally {
        undoing.delete(entryId);
      }
      store.set((state) => ({ saved: state.saved.filter((kept) => kept !== note) }));
      ask.editChat((chat) => chat.filter((shown) => shown.id !== entryId));
      toast('Undone');
    },
  };
}
