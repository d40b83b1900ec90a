// The page of one meeting. Still to come.
import { ViewToCome } from '../../shell/placeholder';

/** The document a meeting's page stands for, when it opens from a document's address. */
export interface MeetingFile {
  sourceId: string;
  area: { id: string; slug: string; name: string; color: string } | null;
  canMove: boolean;
  /** Reads the document again, after a move, say. */
  reload: () => Promise<unknown>;
}

export function MeetingPage(_props: { id: string; t: string | null; file?: MeetingFile }) {
  return <ViewToCome title="Meeting" />;
}
