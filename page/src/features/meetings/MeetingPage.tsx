// The page of one meeting: its notes and transcript once done; while it records here, the
// recording card (and the live meeting view when live text runs); while it records elsewhere,
// whether it still sends audio; while it is turned into notes, the progress.
import { memo, useCallback, useDeferredValue, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { Meeting } from '../../api/records';
import { clockTime, readClipTime, shortWeekdayDate, clipTime, sameMonth } from '../../kit/format';
import { RecordingDot } from '../../kit/recording-dot';
import { TickingText } from '../../kit/ticking-text';
import { useTicks } from '../../kit/ticker';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '../../kit/ui/tabs';
import { AreaMover } from '../../domain/area-mover/mover';
import { useCortelData, useSlice } from '../../controller/controller';
import { useAppHost } from '../../bridge/host';
import { BackLink, LoadErrorPage, LoadingRow, ServiceLoadError } from '../../domain/pages';
import { followRecording } from '../../domain/recording/follow';
import { liveKey, useLiveFact, useLiveText } from '../../domain/recording/live-hub';
import { AudioPlayer, type PlayerControls } from './AudioPlayer';
import { LiveMeeting } from './LiveMeeting';
import { SOURCE_LABELS, STALE_S, displayStatus, foundLines, lineAt, lowerTexts, marked, matchCount, searchText, silentForS, speakerName } from './meeting-facts';
import { elapsedMs, elapsedText } from './recorder';
import './meetings.css';

/** The document a meeting's page stands for, when it opens from a document's address. */
export interface MeetingFile {
  sourceId: string;
  area: { id: string; slug: string; name: string; color: string } | null;
  canMove: boolean;
  /** Reads the document again, after a move, say. */
  reload: () => Promise<unknown>;
}

const ELSEWHERE_MS = 5_000;
const STOP_FAILED = 'Couldn’t stop the recording. Try again.';

function liveRan(recordingId: string): string | null {
  try {
    return sessionStorage.getItem(liveKey(recordingId));
  } catch {
    return null;
  }
}

/** The note: the one the recorder just fetched, else the service's; `reload` reads it again. */
function useNote(id: string) {
  const { client } = useCortelData();
  const {
    warnAboutHours,
    recording: { liveNotes },
  } = useSlice('meetings');
  const [fetched, setFetched] = useState<{ note?: Meeting; error?: unknown } | null>(null);
  const [attempt, setAttempt] = useState(0);
  const wasNotDone = useRef(false);
  const given = liveNotes[id];
  useEffect(() => {
    if (given) return;
    let current = true;
    client.call('getMeeting', { params: { id } }).then(
      (note) => {
        if (!current) return;
        if (note.status === 'done' && wasNotDone.current) warnAboutHours(note);
        wasNotDone.current = note.status !== 'done';
        setFetched({ note });
      },
      (error: unknown) => current && setFetched({ error }),
    );
    return () => {
      current = false;
    };
  }, [client, id, given, attempt, warnAboutHours]);
  const reload = useCallback(() => setAttempt((n) => n + 1), []);
  return { note: given ?? fetched?.note, error: given ? undefined : fetched?.error, reload, setNote: (note: Meeting) => setFetched({ note }) };
}

export function MeetingPage({ id, t, file }: { id: string; t: string | null; file?: MeetingFile }) {
  const { clock } = useCortelData();
  const { live } = useLiveText();
  const {
    ask: { ask },
    recording: { rec },
  } = useSlice('meetings');
  // Whether this meeting's live text runs or was stopped; the lines themselves are the live view's.
  const mineLive = useLiveFact(live, (state) => (state?.recordingId === id ? (state.stopped ? 'stopped' : 'running') : null));
  const { note, error, reload, setNote } = useNote(id);

  if (error !== undefined) {
    return (
      <section data-view="Meeting">
        <LoadErrorPage error={error} title="This meeting note isn’t here" retry={reload} />
      </section>
    );
  }
  if (!note) {
    return (
      <section className="page" data-view="Meeting">
        <BackLink />
        <LoadingRow />
      </section>
    );
  }

  const status = displayStatus(note, rec);
  const area = file?.area ?? note.area;
  return (
    <section className="page meeting-page" data-view="Meeting">
      <BackLink />
      <header className="stack meeting-head">
        <h1>{note.title}</h1>
        <div className="small muted">
          {shortWeekdayDate(note.startedAt, clock)} · {clockTime(note.startedAt, clock)} · {note.length} · {note.where}
        </div>
        <div className="row wrap">
          <Button variant="outline" size="sm" onClick={() => void ask(`What did we agree on the ${note.title.toLowerCase()}?`)}>
            Ask about it
          </Button>
          {status === 'done' && file && area && (
            <AreaMover
              what={{ kind: 'source', id: file.sourceId }}
              area={area}
              canMove={file.canMove}
              line="Moves the meeting and what your cortel took from it"
              reload={file.reload}
              leave={() => window.history.back()}
            />
          )}
        </div>
        {note.hoursUsedPercent !== null && note.hoursUsedPercent >= 80 && sameMonth(note.startedAt, clock) && (
          <p className="small">You’ve used {note.hoursUsedPercent}% of this month’s recording hours.</p>
        )}
      </header>
      {status === 'recording' && rec.recordingId === id && mineLive === 'running' ? (
        <LiveMeeting
          recordingId={id}
          live={live}
          stopped={false}
          progress={<RecordingHere id={id} line="Summary, decisions and key points come after you stop." />}
        />
      ) : mineLive === 'stopped' && status === 'working' ? (
        <LiveMeeting recordingId={id} live={live} stopped progress={<WritingNotes id={id} liveRan onDone={reload} />} />
      ) : status === 'done' ? (
        <DoneMeeting note={note} t={t} />
      ) : (
        <MeetingCard note={note} status={status} reload={reload} setNote={setNote} />
      )}
    </section>
  );
}

function MeetingCard({ note, status, reload, setNote }: { note: Meeting; status: ReturnType<typeof displayStatus>; reload: () => void; setNote: (note: Meeting) => void }) {
  const { rec } = useSlice('meetings').recording;
  const id = note.recordingId;
  if (status === 'recording') {
    return rec.recordingId === id && rec.phase === 'on' ? <RecordingHere id={id} /> : <RecordingElsewhere note={note} reload={reload} setNote={setNote} />;
  }
  if (status === 'working') return <WritingNotes id={id} liveRan={liveRan(id) !== null} onDone={reload} />;
  if (status === 'waiting_for_hours') {
    return (
      <section className="card meeting-card">
        <strong>Waiting for recording hours</strong>
        <p className="muted">
          Recording saved. You’ve used this month’s recording hours, so it will be transcribed when they reset or when you add an hours pack.
        </p>
      </section>
    );
  }
  return (
    <section className="card meeting-card">
      <strong>No notes from this recording</strong>
      <p className="muted">The recording is saved, but it couldn’t be turned into notes. Try uploading it from Add to your cortel.</p>
    </section>
  );
}

/** The card of a meeting this window records: its time and Stop. */
export function RecordingHere({ id, line = 'The transcript comes after you stop.' }: { id: string; line?: string }) {
  const { rec, recordingControls } = useSlice('meetings').recording;
  const stop = () => {
    const controls = recordingControls.current;
    if (!controls || controls.recordingId !== id) {
      console.error('Stop was pressed, but no recording is open in this window to stop');
      toast.error(STOP_FAILED);
      return;
    }
    controls.stop().catch((error: unknown) => {
      console.error('Could not stop the recording from its page', error);
      toast.error(STOP_FAILED);
    });
  };
  return (
    <section className="card meeting-card row wrap" aria-label="Recording">
      <RecordingDot />
      <strong>{rec.paused ? 'Paused' : 'Recording'}</strong>
      <TickingText className="rec-time" running={rec.phase === 'on'} text={(now) => elapsedText(elapsedMs(rec, now))} />
      <Button size="sm" variant="destructive" onClick={stop}>
        Stop
      </Button>
      <p className="muted small meeting-card-line">{line}</p>
    </section>
  );
}

function RecordingElsewhere({ note, reload, setNote }: { note: Meeting; reload: () => void; setNote: (note: Meeting) => void }) {
  const { client, clock, session } = useCortelData();
  const { capture } = useAppHost();
  const [here, setHere] = useState(false);
  const now = useTicks(true);
  const cortelId = session.cortel.id;
  const latest = useRef(note);
  latest.current = note;
  useEffect(() => {
    const look = () => {
      capture?.held('meeting', cortelId).then(setHere, (error: unknown) =>
        console.error('Could not ask the desktop whether this recording runs here', error),
      );
      client.call('getMeeting', { params: { id: latest.current.recordingId } }).then(
        (fresh) => {
          if (fresh.status === 'recording') setNote({ ...latest.current, lastPieceAt: fresh.lastPieceAt, lastPieceAgoS: fresh.lastPieceAgoS });
          else reload();
        },
        (error: unknown) => console.error('Could not check on the recording', error),
      );
    };
    look();
    const timer = setInterval(look, ELSEWHERE_MS);
    return () => clearInterval(timer);
    // The page's note is read through `latest`; its setters never change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [client, capture, cortelId]);

  const finish = async () => {
    try {
      await client.call('stopRecording', { params: { id: note.recordingId } });
      reload();
    } catch (error) {
      console.error('Could not finish the recording from its page', error);
      toast.error('Couldn’t finish the recording. Try again.');
    }
  };

  if (!here && silentForS(note, now) > STALE_S) {
    const since = note.lastPieceAt === null
      ? `This recording has sent no audio since it started at ${clockTime(note.startedAt, clock)}.`
      : `This recording stopped sending audio at ${clockTime(note.lastPieceAt, clock)}.`;
    return (
      <section className="card meeting-card" aria-label="Stale recording">
        <strong>{since}</strong>
        {note.mine ? (
          <>
            <Button size="sm" onClick={() => void finish()}>
              Finish it
            </Button>
            <p className="muted small">Finish it and Quillon makes notes from what it has.</p>
          </>
        ) : (
          <p className="muted small">Only the person who started it can finish it.</p>
        )}
      </section>
    );
  }
  return (
    <section className="card meeting-card" aria-label="Recording elsewhere">
      <div className="row">
        <RecordingDot />
        <strong>
          Recording ·{' '}
          <TickingText running text={(at) => elapsedText(Math.max(0, at - Date.parse(note.startedAt)))} />
        </strong>
      </div>
      <p className="muted small">The transcript comes after you stop.</p>
      <p className="small">
        {here
          ? 'This recording is running on this computer. Stop it from the menu bar to get its notes.'
          : 'This recording is running on another device. Stop it there to get its notes.'}
      </p>
    </section>
  );
}

/** Follows the recording into notes, showing how far it got. */
export function WritingNotes({ id, liveRan: ran, onDone }: { id: string; liveRan: boolean; onDone: () => void }) {
  const { client } = useCortelData();
  const [progress, setProgress] = useState('');
  const [failed, setFailed] = useState<unknown>(null);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let current = true;
    setFailed(null);
    followRecording(client, id, (recording) => current && setProgress(recording.progress)).then(
      () => current && onDone(),
      (error: unknown) => {
        console.error('Could not follow the recording into notes', error);
        if (current) setFailed(error ?? new Error('failed'));
      },
    );
    return () => {
      current = false;
    };
  }, [client, id, attempt, onDone]);
  if (failed !== null) return <ServiceLoadError error={failed} retry={() => setAttempt((n) => n + 1)} />;
  return (
    <section className="card meeting-card" aria-label="Writing notes">
      <strong>{progress || 'Writing your meeting note'}</strong>
      {ran && <p className="small">Full transcript being prepared</p>}
      <p className="muted small">This takes a few minutes. You can leave this page; the notes are saved when they’re ready.</p>
    </section>
  );
}

function DoneMeeting({ note, t }: { note: Meeting; t: string | null }) {
  const player = useRef<PlayerControls>(null);
  const [playing, setPlaying] = useState<number | null>(null);
  const askedMs = t === null ? null : readClipTime(t);
  const [tab, setTab] = useState(askedMs !== null ? 'transcript' : 'notes');
  const canPlay = note.audio !== null;
  const playFrom = useCallback((ms: number) => player.current?.playFrom(ms), []);
  return (
    <>
      {note.audio ? (
        <AudioPlayer audio={note.audio} startMs={askedMs ?? 0} onTime={setPlaying} controls={player} />
      ) : (
        note.surface !== 'upload' && note.transcript.length > 0 && <p className="muted small">This recording can’t be played back.</p>
      )}
      <Tabs value={tab} onValueChange={setTab}>
        <TabsList>
          <TabsTrigger value="notes">Notes</TabsTrigger>
          <TabsTrigger value="transcript">Transcript</TabsTrigger>
        </TabsList>
        <TabsContent value="notes">
          <MeetingNotes note={note} />
        </TabsContent>
        <TabsContent value="transcript">
          <Transcript note={note} playing={playing} chosenMs={askedMs} playFrom={canPlay ? playFrom : null} />
        </TabsContent>
      </Tabs>
    </>
  );
}

function MeetingNotes({ note }: { note: Meeting }) {
  const { groups } = useCortelData();
  const { home: { keepAll } } = useSlice('meetings');
  const group = groups.find((candidate) => candidate.recordingId === note.recordingId && candidate.left.length > 0);
  const at = (ms: number) => `#/meeting/${note.recordingId}?t=${clipTime(ms)}`;
  return (
    <div className="stack meeting-notes">
      {group && (
        <section className="card callout">
          <p>The decisions and action items below are guesses from the recording. They wait in To check until you keep them.</p>
          <div className="row">
            <Button size="sm" onClick={() => void keepAll(group.id)}>
              Keep all
            </Button>
            <span className="small muted">{group.left.length} left</span>
          </div>
        </section>
      )}
      <section>
        <h2>Summary</h2>
        <p>{note.summary}</p>
      </section>
      {note.decisions.length > 0 && (
        <section>
          <h2>Decisions</h2>
          <ul>
            {note.decisions.map((decision, index) => (
              <li key={index}>
                {decision.text}
                {decision.atMs !== null && (
                  <>
                    {' '}
                    <a className="small" href={at(decision.atMs)}>
                      {clipTime(decision.atMs)}
                    </a>
                  </>
                )}
              </li>
            ))}
          </ul>
        </section>
      )}
      {note.keyPoints.length > 0 && (
        <section>
          <h2>Key points</h2>
          <ul>
            {note.keyPoints.map((point, index) => (
              <li key={index}>{point}</li>
            ))}
          </ul>
        </section>
      )}
      {note.actions.length > 0 && (
        <section>
          <h2>Action items</h2>
          <ul>
            {note.actions.map((action, index) => (
              <li key={index}>
                {action.text} <span className="small muted">· {action.owner} · {action.due}</span>
              </li>
            ))}
          </ul>
        </section>
      )}
      <section>
        <h2>Source</h2>
        <p>
          This recording <span className="muted small">{SOURCE_LABELS[note.surface]}</span>
        </p>
      </section>
      {note.people.length > 0 && (
        <section>
          <h2>People</h2>
          <ul>
            {note.people.map((person) => (
              <li key={person.name}>
                {person.name} <span className="small muted">{person.role}</span>
              </li>
            ))}
          </ul>
        </section>
      )}
      <section>
        <h2>Saved to</h2>
        <p className="small">
          {note.area.name}
          {note.project && (
            <>
              {' · '}
              <a href={`#/project/${note.project.id}`}>{note.project.name}</a>
            </>
          )}
          {' · '}
          {note.hoursUsed}
        </p>
      </section>
    </div>
  );
}

interface TranscriptProps {
  note: Meeting;
  playing: number | null;
  chosenMs: number | null;
  playFrom: ((ms: number) => void) | null;
}

/** The drawn line of a transcript index, when it is drawn. */
function lineElement(list: HTMLOListElement | null, index: number): Element | null {
  return list?.querySelector(`[data-index="${index}"]`) ?? null;
}

function Transcript({ note, playing, chosenMs, playFrom }: TranscriptProps) {
  const [typed, setTyped] = useState('');
  // The box shows each keystroke at once; the lines follow when the page has time for them.
  const search = searchText(useDeferredValue(typed));
  const lines = note.transcript;
  const list = useRef<HTMLOListElement>(null);
  const lower = useMemo(() => lowerTexts(lines), [lines]);
  const found = useMemo(() => (search === '' ? null : foundLines(lower, search)), [lower, search]);
  const chosen = useMemo(() => (chosenMs === null ? -1 : lineAt(lines, chosenMs)), [lines, chosenMs]);
  const current = useMemo(() => (playing === null ? -1 : lineAt(lines, playing)), [lines, playing]);

  useEffect(() => {
    if (chosen < 0) return;
    const timer = setTimeout(() => lineElement(list.current, chosen)?.scrollIntoView?.({ block: 'center' }), 100);
    return () => clearTimeout(timer);
  }, [chosen]);
  useEffect(() => {
    if (current >= 0) lineElement(list.current, current)?.scrollIntoView?.({ block: 'nearest' });
  }, [current]);

  if (lines.length === 0) return <p className="muted">There is no transcript for this recording.</p>;
  return (
    <div className="stack transcript">
      <div className="row">
        <input
          className="field"
          type="search"
          placeholder="Search the transcript"
          aria-label="Search the transcript"
          value={typed}
          onChange={(event) => setTyped(event.target.value)}
        />
        {found !== null && <span className="small muted transcript-count">{matchCount(found.length, lines.length)}</span>}
      </div>
      {found?.length === 0 ? (
        <div className="stack">
          <p>Nothing in the transcript says “{search}”.</p>
          <Button variant="outline" size="sm" onClick={() => setTyped('')}>
            Clear the search
          </Button>
        </div>
      ) : (
        <TranscriptLines
          lines={lines}
          lower={lower}
          found={found}
          search={search}
          marked={current >= 0 ? current : chosen}
          playFrom={playFrom}
          list={list}
        />
      )}
    </div>
  );
}

interface LinesProps {
  lines: Meeting['transcript'];
  lower: readonly string[];
  /** The indexes of the lines the search finds; null without a search (all lines). */
  found: readonly number[] | null;
  search: string;
  /** The line being played, or chosen by the page's address. */
  marked: number;
  playFrom: ((ms: number) => void) | null;
  list: RefObject<HTMLOListElement | null>;
}

/** Lines drawn at first, and added each time the reader nears the end of those drawn: a few
 * screens' worth, so that a keystroke redraws only about what can be seen. */
const LINES_AT_ONCE = 40;

/** The lines the search finds (all without one), drawn a few screens at a time as the reader
 * scrolls; a new search starts again from its first lines, and a line whose own look did not
 * change is not drawn again at all. */
const TranscriptLines = memo(function TranscriptLines({ lines, lower, found, search, marked, playFrom, list }: LinesProps) {
  const [more, setMore] = useState<{ for: readonly number[] | null; limit: number }>({ for: found, limit: LINES_AT_ONCE });
  const limit = more.for === found ? more.limit : LINES_AT_ONCE;
  const end = useRef<HTMLLIElement>(null);
  const total = found?.length ?? lines.length;
  const markedAt = found === null ? marked : found.indexOf(marked);
  const drawn = Math.min(total, Math.max(limit, markedAt + LINES_AT_ONCE / 4));
  const rest = drawn < total;
  useEffect(() => {
    const sentinel = end.current;
    if (!rest || !sentinel || typeof IntersectionObserver === 'undefined') return;
    const watcher = new IntersectionObserver((seen) => {
      if (seen.some((entry) => entry.isIntersecting)) setMore({ for: found, limit: drawn + LINES_AT_ONCE });
    }, { rootMargin: '300px' });
    watcher.observe(sentinel);
    return () => watcher.disconnect();
  }, [rest, drawn, found]);
  const rows = [];
  for (let n = 0; n < drawn; n += 1) {
    const index = found === null ? n : found[n]!;
    rows.push(
      <TranscriptLine
        key={index}
        line={lines[index]!}
        lower={lower[index]!}
        search={search}
        playing={index === marked}
        playFrom={playFrom}
        data-index={index}
      />,
    );
  }
  return (
    <ol className="transcript-lines" ref={list}>
      {rows}
      {rest && <li ref={end} className="transcript-more" aria-hidden />}
    </ol>
  );
});

interface LineProps {
  line: Meeting['transcript'][number];
  lower: string;
  search: string;
  playing: boolean;
  'data-index': number;
  playFrom: ((ms: number) => void) | null;
}

const TranscriptLine = memo(function TranscriptLine({ line, lower, search, playing, playFrom, 'data-index': index }: LineProps) {
  const time = clipTime(line.startMs);
  return (
    <li className="transcript-line" data-index={index} data-playing={playing || undefined}>
      {playFrom ? (
        <button type="button" className="transcript-time" onClick={() => playFrom(line.startMs)} aria-label={`Play from ${time}`}>
          {time}
        </button>
      ) : (
        <span className="transcript-time">{time}</span>
      )}
      <span className="transcript-speaker">{speakerName(line.speaker)}</span>
      <span>
        {marked(line.text, search, lower).map((piece, index) => (piece.hit ? <mark key={index}>{piece.text}</mark> : piece.text))}
      </span>
    </li>
  );
});
