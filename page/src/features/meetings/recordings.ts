// What the recording views hand to the controller: a finished meeting note, and a voice note
// whose words come later.
import type { Meeting } from '../../api/records';
import { type KeptVoiceNote, readVoiceNoteLater } from '../../domain/recording/voice-note';
import { toast } from '../../kit/toast';
import { pageGroup } from '../../domain/to-check/groups';
import type { Ctx } from '../../shell/controller/types';

/** Words longer than this are cut in the toast. */
export const WORDS_SHOWN = 200;

/** The toast of a voice note's words, cut to 200 characters. */
export function wordsSentence(words: string): string {
  const shown = words.length > WORDS_SHOWN ? `${words.slice(0, WORDS_SHOWN)}…` : words;
  return `Your voice note is read: “${shown}”`;
}

function lowerFirst(text: string): string {
  return text === '' ? text : text[0]!.toLowerCase() + text.slice(1);
}

export function recordingActions(ctx: Ctx) {
  const { store } = ctx;
  const warned = new Set<string>();
  const lateWords: ((words: string) => void)[] = [];
  /** Words no box was there to take; the next box that opens takes them. */
  const unread: { words: string; handOver: () => void }[] = [];

  function warnAboutHours(note: Meeting): void {
    const percent = note.hoursUsedPercent;
    if (percent === null || percent < 80 || warned.has(note.recordingId)) return;
    warned.add(note.recordingId);
    toast(`You’ve used ${percent}% of this month’s recording hours.`);
  }

  return {
    warnAboutHours,

    /** A meeting note that arrived while this window recorded: kept, and put in To check. */
    addLiveNote(note: Meeting): void {
      warnAboutHours(note);
      ctx.hub.noteArrived(note.recordingId);
      const decisions = note.decisions.map((decision, index) => ({
        id: decision.memoryId ?? `${note.recordingId}-decision-${index}`,
        text: decision.text,
        onServer: decision.memoryId !== null,
      }));
      const actions = note.actions.map((action, index) => ({
        id: `${note.recordingId}-action-${index}`,
        text: `${action.owner}: ${lowerFirst(action.text)} (${action.due})`,
        onServer: false,
      }));
      const group = pageGroup(
        {
          id: note.toCheckGroupId ?? `live-${note.recordingId}`,
          app: 'rec',
          title: `${note.title}, today`,
          detail: `From a recording · ${note.decisions.length} ${note.decisions.length === 1 ? 'decision' : 'decisions'}, ${note.actions.length} action items`,
          area: note.area,
          recordingId: note.recordingId,
          items: [],
          createdAt: new Date().toISOString(),
        },
        note.toCheckGroupId,
      );
      const items = [...decisions, ...actions].map((item) => ({ ...item, project: note.project?.id ?? null }));
      store.set((state) => ({
        liveNotes: { ...state.liveNotes, [note.recordingId]: note },
        groups: [{ ...group, items, left: items }, ...state.groups.filter((shown) => shown.id !== group.id)],
      }));
    },

    /** Reads a voice note later, tells its words, and hands the note over once they are told. */
    async keepNote(voiceNote: KeptVoiceNote): Promise<void> {
      const handOver = () =>
        void voiceNote.handOver(true).catch((error: unknown) => console.error('Quillon could not hand over a voice note', error));
      await readVoiceNoteLater(
        voiceNote.id,
        voiceNote.read,
        (words) => {
          const listener = lateWords[0];
          if (words !== '' && listener) listener(words);
          else if (words !== '') {
            toast(wordsSentence(words), {
              duration: Infinity,
              action: {
                label: 'Copy',
                onClick: () =>
                  void navigator.clipboard
                    .writeText(words)
                    .catch((error: unknown) => console.error('Could not copy the words of the voice note', error)),
              },
            });
          } else toast('No words were heard in your voice note.');
          handOver();
          return true;
        },
        handOver,
        ctx.life.signal,
      );
    },

    /** Words of a voice note the person stopped waiting for: they go into the box that is there,
     * else they wait, unread, for the next box that opens. The desktop forgets the voice note only
     * once a box has its words. */
    keepWords(words: string, handOver: () => void): void {
      const listener = lateWords[0];
      if (words === '') handOver();
      else if (listener) {
        listener(words);
        handOver();
      } else unread.push({ words, handOver });
    },

    /** Registers who takes the words of a voice note first; gives the function that removes it.
     * Words that waited for a box go to it at once. */
    onLateWords(listener: (words: string) => void): () => void {
      lateWords.push(listener);
      for (const note of unread.splice(0)) {
        listener(note.words);
        note.handOver();
      }
      return () => {
        const index = lateWords.indexOf(listener);
        if (index >= 0) lateWords.splice(index, 1);
      };
    },
  };
}
