// The chat's entries of saves and readings: a note just saved, a window's text saved, and a file
// or link being read into To check.
import type { Memory } from '../../api/records';
import { byCount, countPhrase } from '../../kit/format';
import { Icon } from '../../kit/icons';
import { AreaTag } from '../../kit/people';
import { Button } from '../../kit/ui/button';
import { keptSentence } from '../to-check/words';
import type { ChatEntry } from './chat-entry';

type Saved = Extract<ChatEntry, { k: 'saved' }>;
type WindowSaved = Extract<ChatEntry, { k: 'window' }>;
type Ingest = Extract<ChatEntry, { k: 'ingest' }>;

export function SavedEntry({ entry, onUndo }: { entry: Saved; onUndo: (id: number) => void }) {
  const { memory, voice } = entry.note;
  return (
    <div className="chat-entry saved-entry">
      <p className="small">
        <Icon name="check" size="xs" /> <b>Saved{voice ? ' from your voice' : ''}</b>
      </p>
      <p>“{memory.text}”</p>
      <p className="tiny muted entry-tags">
        <AreaTag area={memory.area} />
        {memory.project && <span className="tag">{memory.project.name}</span>}
        <span>You said · your AI tools can use it now</span>
      </p>
      <Button variant="ghost" size="xs" onClick={() => onUndo(entry.id)}>
        Undo
      </Button>
    </div>
  );
}

function FoundList({ found }: { found: Memory[] }) {
  if (found.length === 0) return null;
  return (
    <ul className="found-list small">
      {found.map((memory) => (
        <li key={memory.id}>{memory.text}</li>
      ))}
    </ul>
  );
}

export function WindowEntry({ entry }: { entry: WindowSaved }) {
  if (entry.failed) {
    return (
      <div className="chat-entry window-entry">
        <p className="small">
          <b>Couldn’t save {entry.label}</b>
        </p>
        <p className="form-error">{entry.failed}</p>
      </div>
    );
  }
  return (
    <div className="chat-entry window-entry">
      <p className="small">
        <b>Saved from {entry.label}</b>
      </p>
      {entry.message && <p className="small muted">{entry.message}</p>}
      <FoundList found={entry.found ?? []} />
    </div>
  );
}

export interface IngestActions {
  keepAll: (groupId: string) => void;
  /** Shown everywhere but the map itself. */
  showMapLink: boolean;
}

export function IngestEntry({ entry, actions }: { entry: Ingest; actions: IngestActions }) {
  const { job, label } = entry;
  if (entry.failed || job?.status === 'failed') {
    return (
      <div className="chat-entry ingest-entry">
        <p className="small">
          <b>Couldn’t read {label}</b>
        </p>
        <p className="form-error">{entry.failed ?? job?.message}</p>
      </div>
    );
  }
  if (job?.status === 'done') {
    const n = job.found.length;
    return (
      <div className="chat-entry ingest-entry">
        <p className="small">
          <b>Read {label}</b>
        </p>
        {entry.kept != null ? (
          <p className="small">{keptSentence(entry.kept)}</p>
        ) : (
          <>
            <p className="small muted">
              Found {countPhrase(n, 'thing')}. {byCount(n, 'It waits', 'They wait')} in To check until you keep {byCount(n, 'it', 'them')}.
            </p>
            <FoundList found={job.found} />
            <div className="entry-actions">
              {entry.groupId && n > 0 && (
                <Button size="xs" onClick={() => actions.keepAll(entry.groupId!)}>
                  Keep all {n}
                </Button>
              )}
              {actions.showMapLink && (
                <Button asChild size="xs" variant="ghost">
                  <a href="#/map">See it on the map</a>
                </Button>
              )}
            </div>
          </>
        )}
      </div>
    );
  }
  if (entry.uploaded !== null && job === null && entry.uploaded < 100) {
    return (
      <div className="chat-entry ingest-entry">
        <p className="small">
          <b>Uploading {label}</b> <span className="muted">{entry.uploaded}%</span>
        </p>
      </div>
    );
  }
  return (
    <div className="chat-entry ingest-entry" aria-busy>
      <p className="small">
        <b>Reading {label}</b>
      </p>
      <p className="small muted">{entry.app === 'web' ? 'Fetching the page' : 'Uploading'} and finding what matters. You can keep working.</p>
    </div>
  );
}
