// The live meeting view: the words of a meeting as they are said, an ask box about it, and notes
// of its project that match what was just said.
import { memo, useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import type { TranscriptPiece } from '../../api/records';
import { clipTime } from '../../kit/format';
import { Button } from '../../kit/ui/button';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '../../kit/ui/tabs';
import { useCortelData, useSlice } from '../../controller/controller';
import { type LiveState, type LiveStore, useLiveFact, useLiveState } from '../../domain/recording/live-hub';
import { RELATED_MS, relatedLooker, type RelatedShown } from './related';

/** The reader follows new lines while within this many pixels of the bottom. */
const FOLLOW_PX = 48;

/** The status lines above the live transcript, without repeats. */
export function liveStatus(state: LiveState): string[] {
  const { view, stopped } = state;
  const lines = [
    stopped ? 'Full transcript being prepared' : null,
    view.ended ?? (view.retrying ? 'Live text paused, retrying' : null),
    view.error,
    !view.complete && view.ended === null ? 'Some of what was said is missing from this live text.' : null,
    view.truncated ? 'The live text reached its length limit and stopped growing here.' : null,
  ];
  return [...new Set(lines.filter((line): line is string => line !== null))];
}

interface LiveMeetingProps {
  recordingId: string;
  live: LiveStore;
  stopped: boolean;
  progress: ReactNode;
}

/** Only the live transcript follows every change of the live text; the rest of the view draws
 * again when what it shows changes. */
export function LiveMeeting({ recordingId, live, stopped, progress }: LiveMeetingProps) {
  return (
    <Tabs defaultValue="transcript">
      <TabsList>
        <TabsTrigger value="notes">Notes</TabsTrigger>
        <TabsTrigger value="transcript">Transcript</TabsTrigger>
      </TabsList>
      <TabsContent value="notes">
        <div className="stack">
          {progress}
          {!stopped && (
            <>
              <AskAboutMeeting recordingId={recordingId} />
              <RelatedNotes recordingId={recordingId} live={live} />
            </>
          )}
        </div>
      </TabsContent>
      <TabsContent value="transcript">
        <LiveTranscript recordingId={recordingId} live={live} />
      </TabsContent>
    </Tabs>
  );
}

function LiveTranscript({ recordingId, live }: { recordingId: string; live: LiveStore }) {
  const state = useLiveState(live);
  const list = useRef<HTMLDivElement>(null);
  const [following, setFollowing] = useState(true);
  const mine = state?.recordingId === recordingId ? state : null;
  const lines = mine?.view.lines ?? NO_LINES;
  const partial = mine?.view.partial ?? '';
  useEffect(() => {
    const box = list.current;
    if (following && box) box.scrollTop = box.scrollHeight;
  }, [following, lines.length, partial]);
  const scrolled = () => {
    const box = list.current;
    if (box) setFollowing(box.scrollHeight - box.scrollTop - box.clientHeight <= FOLLOW_PX);
  };
  if (!mine) return null;
  return (
    <div className="stack live-transcript">
      {liveStatus(mine).map((line) => (
        <p key={line} className="small muted" role="status">
          {line}
        </p>
      ))}
      <div className="live-lines" ref={list} onScroll={scrolled}>
        <LiveLines lines={lines} />
        {partial && <p className="transcript-line faint">{partial}</p>}
        {lines.length === 0 && !partial && !mine.stopped && (
          <p className="muted">Listening. Words show up here a few seconds after they’re said.</p>
        )}
      </div>
      {!following && (
        <Button size="sm" variant="outline" onClick={() => setFollowing(true)}>
          Jump to live
        </Button>
      )}
    </div>
  );
}

const NO_LINES: TranscriptPiece[] = [];

/** Lines in a block drawn together: a new line draws its block again, not the hours before it. */
const BLOCK = 100;

/** The final lines: drawn again only when a final line comes, never for a partial one. */
const LiveLines = memo(function LiveLines({ lines }: { lines: readonly TranscriptPiece[] }) {
  const blocks = [];
  for (let from = 0; from < lines.length; from += BLOCK) {
    blocks.push(<LiveBlock key={from} lines={lines} from={from} to={Math.min(lines.length, from + BLOCK)} />);
  }
  return <>{blocks}</>;
});

interface BlockProps {
  lines: readonly TranscriptPiece[];
  from: number;
  to: number;
}

/** A block holding the very same lines as before is left as it is. */
const sameBlock = (before: BlockProps, after: BlockProps) => {
  if (before.from !== after.from || before.to !== after.to) return false;
  for (let at = before.from; at < before.to; at += 1) if (before.lines[at] !== after.lines[at]) return false;
  return true;
};

/** A block out of sight is also left out of the page's layout (see `.live-block`). */
const LiveBlock = memo(function LiveBlock({ lines, from, to }: BlockProps) {
  return (
    <div className="live-block">
      {lines.slice(from, to).map((line) => (
        <p key={`${line.startMs}-${line.endMs}`} className="transcript-line">
          <span className="transcript-time">{clipTime(line.startMs)}</span>
          <span>{line.text}</span>
        </p>
      ))}
    </div>
  );
}, sameBlock);

function AskAboutMeeting({ recordingId }: { recordingId: string }) {
  const { ask: { ask, asking } } = useSlice('meetings');
  const [question, setQuestion] = useState('');
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const text = question.trim();
    if (!text) return;
    setQuestion('');
    void ask(text, undefined, undefined, recordingId);
  };
  return (
    <form className="card stack" onSubmit={submit} aria-label="Ask about this meeting">
      <strong>Ask about this meeting</strong>
      <div className="row">
        <input
          className="field"
          placeholder="What did we just decide?"
          aria-label="Ask about this meeting"
          value={question}
          onChange={(event) => setQuestion(event.target.value)}
        />
        <Button type="submit" disabled={question.trim() === '' || asking}>
          Ask
        </Button>
      </div>
      <p className="small muted">The answer uses what has been said so far, and everything you’ve saved.</p>
    </form>
  );
}

function RelatedNotes({ recordingId, live }: { recordingId: string; live: LiveStore }) {
  const { client } = useCortelData();
  const lines = useLiveFact(live, (state) => (state?.recordingId === recordingId ? state.view.lines.length : 0));
  const [shown, setShown] = useState<RelatedShown>(null);
  const [look] = useState(() => relatedLooker(client, recordingId, setShown));
  const count = useRef(lines);
  count.current = lines;
  const started = lines > 0;
  useEffect(() => {
    if (!started) return;
    void look(count.current);
    const timer = setInterval(() => void look(count.current), RELATED_MS);
    return () => clearInterval(timer);
  }, [look, started]);
  return (
    <section className="stack" aria-label="From this project">
      <h2>From this project</h2>
      <RelatedBody shown={shown} />
    </section>
  );
}

function RelatedBody({ shown }: { shown: RelatedShown }) {
  if (shown === null) return <p className="muted small">Notes from the meeting’s project show up here as it goes.</p>;
  if ('failed' in shown) return <p className="muted small">{shown.failed}</p>;
  const { answer } = shown;
  if (answer.needsProject) {
    return (
      <p className="muted small">
        This meeting isn’t saved to a project, so there is nothing to look up. Pick a project when you start the next one.
      </p>
    );
  }
  if (answer.nothingToSearch) return <p className="muted small">Nothing has been said yet that can be looked up.</p>;
  const notes = answer.found ? answer.memories : answer.closest;
  if (notes.length === 0) return <p className="muted small">No notes from this project match what was just said.</p>;
  return (
    <>
      {!answer.found && <p className="muted small">Close to what was just said, not a sure match.</p>}
      <ul>
        {notes.map((memory) => (
          <li key={memory.id}>
            <a href={`#/note/${encodeURIComponent(memory.id)}`}>{memory.text}</a>
          </li>
        ))}
      </ul>
    </>
  );
}
