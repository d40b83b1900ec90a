// Voice notes the ask box hands over before their words are read: the words are told when they
// come, into the box that is open then, or in a toast.
import { toast } from '../../kit/toast';
import { type KeptVoiceNote, readVoiceNoteLater } from '../../domain/recording/voice-note';
import type { SliceCtx } from '../../controller/slice';

/** Words longer than this are cut in the toast. */
export const WORDS_SHOWN = 200;

/** The toast of a voice note's words, cut to 200 characters. */
export function wordsSentence(words: string): string {
  const shown = words.length > WORDS_SHOWN ? `${words.slice(0, WORDS_SHOWN)}…` : words;
  return `Your voice note is read: “${shown}”`;
}

export function voiceNoteActions(ctx: Pick<SliceCtx<object, never>, 'life'>) {
  const lateWords: ((words: string) => void)[] = [];
  /** Words no box was there to take; the next box that opens takes them. */
  const unread: { words: string; handOver: () => void }[] = [];

  return {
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
