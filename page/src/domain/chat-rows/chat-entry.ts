// The entries of the chat: questions and their answers, saved notes and windows, and readings of
// files and links. The ask slice keeps them; saving and reading post theirs beside the questions.
import type { Answered } from '../../api/client';
import type { Answer, IngestJob, Memory } from '../../api/records';

export type SavedNote = Answered<'saveNote'> & { voice: boolean };

export type ChatEntry =
  | { id: number; k: 'q'; text: string }
  | {
      id: number;
      k: 'a';
      question: string;
      answer: Answer | null;
      streamed: string;
      failed?: string;
      signedOut?: boolean;
      meeting?: { recordingId: string };
      unkept?: boolean;
      withheld?: string;
    }
  | { id: number; k: 'saved'; note: SavedNote }
  | { id: number; k: 'window'; label: string; found?: Memory[]; message?: string; failed?: string }
  | {
      id: number;
      k: 'ingest';
      label: string;
      app: string;
      job: IngestJob | null;
      uploaded: number | null;
      groupId: string | null;
      kept?: number;
      /** Why the file or link could not be read. */
      failed?: string;
    };
