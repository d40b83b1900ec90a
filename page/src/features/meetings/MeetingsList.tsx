// The list of every meeting of the cortel, newest first, under Today, This week and Earlier, with
// the meeting this window records pinned on top and what waits on this computer.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Answered } from '../../api/client';
import { EmptyState } from '../../kit/empty';
import { clockTime, duration, shortWeekdayDate, withoutPrefix } from '../../kit/format';
import { TickingText } from '../../kit/ticking-text';
import { Button } from '../../kit/ui/button';
import { useCortelData, useSlice } from '../../controller/controller';
import { useAppHost } from '../../bridge/host';
import { ServiceLoadError } from '../../domain/pages';
import { grouped, unsentLine } from './meeting-facts';
import { elapsedMs, elapsedText } from './recorder';
import './meetings.css';

type Item = Answered<'listSourceItems'>['items'][number];

const REFRESH_MS = 30_000;

function visible(): boolean {
  return typeof document === 'undefined' || document.visibilityState !== 'hidden';
}

/** The first page again on every change that matters, every 30 s while shown and not paged on,
 * and when the window shows again; "Show more" pages on. */
function useMeetings() {
  const { client, session } = useCortelData();
  const { rec, liveNotes } = useSlice('meetings').recording;
  const [items, setItems] = useState<Item[] | null>(null);
  const [next, setNext] = useState<string | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [pagedOn, setPagedOn] = useState(false);
  const [moreFailed, setMoreFailed] = useState(false);
  const [attempt, setAttempt] = useState(0);
  const hasData = useRef(false);
  // Counts the pages appended by "Show more": a first page asked for before one was appended
  // would put back the shorter list, so its answer is dropped.
  const appended = useRef(0);
  const cortelId = session.cortel.id;
  const noteCount = Object.keys(liveNotes).length;

  const first = useCallback(() => {
    let current = true;
    const appendedBefore = appended.current;
    client.call('listSourceItems', { params: { id: 'rec' } }).then(
      (page) => {
        if (!current || appended.current !== appendedBefore) return;
        hasData.current = true;
        setItems(page.items);
        setNext(page.nextCursor);
        setError(null);
        setPagedOn(false);
      },
      (failure: unknown) => {
        if (!current || appended.current !== appendedBefore) return;
        if (hasData.current) console.error('Could not look at the meetings again', failure);
        setError(failure ?? new Error('failed'));
      },
    );
    return () => {
      current = false;
    };
  }, [client]);

  useEffect(() => first(), [first, cortelId, rec.recordingId, noteCount, attempt]);
  useEffect(() => {
    if (pagedOn) return;
    const timer = setInterval(() => {
      if (visible()) first();
    }, REFRESH_MS);
    const shown = () => {
      if (visible()) first();
    };
    document.addEventListener('visibilitychange', shown);
    return () => {
      clearInterval(timer);
      document.removeEventListener('visibilitychange', shown);
    };
  }, [first, pagedOn]);

  const more = async () => {
    if (next === null) return;
    setMoreFailed(false);
    try {
      const page = await client.call('listSourceItems', { params: { id: 'rec' }, query: { cursor: next } });
      appended.current += 1;
      setPagedOn(true);
      setItems((shown) => [...(shown ?? []), ...page.items]);
      setNext(page.nextCursor);
    } catch (failure) {
      console.error('Could not load more meetings', failure);
      setMoreFailed(true);
    }
  };
  return { items, next, error, more, moreFailed, retry: () => setAttempt((n) => n + 1) };
}

/** Asks the desktop again whenever `inputs` change; null until it answers. */
function useAsked<T>(ask: (() => Promise<T>) | null, failure: string, inputs: readonly unknown[]): T | null {
  const [answer, setAnswer] = useState<T | null>(null);
  useEffect(() => {
    if (!ask) return;
    let current = true;
    ask().then(
      (value) => current && setAnswer(value),
      (error: unknown) => console.error(failure, error),
    );
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, inputs);
  return answer;
}

export function MeetingsList() {
  const { clock, session } = useCortelData();
  const { rec, setRec, liveNotes } = useSlice('meetings').recording;
  const { capture, kept } = useAppHost();
  const { items, next, error, more, moreFailed, retry } = useMeetings();
  const cortelId = session.cortel.id;
  const noteCount = Object.keys(liveNotes).length;
  const openHere = rec.phase === 'on' || rec.phase === 'processing';
  const runningHere = useAsked(
    capture ? () => capture.held('meeting', cortelId) : null,
    'Could not ask the desktop whether a recording is running',
    [capture, cortelId, items, noteCount, rec.phase],
  );
  const userId = session.user.id;
  // This run's recordings still being handed over, and what an earlier run left that recovery
  // is still to deliver.
  const waiting = useAsked(
    capture
      ? async () => (await capture.unsent(cortelId, rec.recordingId)) + (kept ? await kept.waiting({ userId, id: cortelId }) : 0)
      : null,
    'Could not count the recordings waiting on this computer',
    [capture, kept, userId, cortelId, items, rec.phase, rec.recordingId],
  );
  const record = () => setRec((current) => (current.phase === 'idle' ? { ...current, phase: 'asking' } : current));

  return (
    <section className="page meetings-list" data-view="Meetings">
      <header className="row">
        <div className="stack">
          <h1>Meetings</h1>
          <p className="muted">Every meeting you recorded, with its notes and what was said.</p>
        </div>
        <span className="header-space" />
        <Button onClick={record}>Record meeting</Button>
      </header>
      {openHere && rec.recordingId ? <PinnedRow /> : runningHere && (
        <div className="lrow card">
          <strong>Recording</strong>
          <span className="muted small">A recording is running on this computer.</span>
        </div>
      )}
      {waiting !== null && waiting > 0 && (
        <p className="small muted">{unsentLine(waiting)}</p>
      )}
      {error !== null && items !== null && <ServiceLoadError error={error} retry={retry} size="sm" />}
      {items === null ? (
        error !== null && <ServiceLoadError error={error} retry={retry} />
      ) : items.length === 0 ? (
        <EmptyState
          title="No meetings yet"
          line="Record a meeting and its notes, decisions and what was said show up here."
          action={<Button onClick={record}>Record meeting</Button>}
        />
      ) : (
        <>
          {grouped(items, clock).map(({ group, items: rows }) => (
            <section key={group} className="stack">
              <h2 className="section-label">{group}</h2>
              <ul className="meeting-rows">
                {rows.map((item) => (
                  <MeetingRow key={item.id} item={item} />
                ))}
              </ul>
            </section>
          ))}
          {next !== null && (
            <Button variant="outline" onClick={() => void more()}>
              Show more
            </Button>
          )}
          {moreFailed && <p className="form-error">Couldn’t load more. Try again.</p>}
        </>
      )}
    </section>
  );
}

function PinnedRow() {
  const { rec } = useSlice('meetings').recording;
  return (
    <a className="lrow card meeting-pinned" href={`#/meeting/${rec.recordingId}`}>
      {rec.phase === 'on' ? (
        <span className="stack">
          <strong>
            {rec.paused ? 'Paused' : 'Recording'} ·{' '}
            <TickingText running={rec.phase === 'on'} text={(now) => elapsedText(elapsedMs(rec, now))} />
          </strong>
          {rec.what && <span className="small muted">{rec.what}</span>}
        </span>
      ) : (
        <span className="stack">
          <strong>Writing your notes</strong>
          <span className="small muted">The notes appear here when they are ready.</span>
        </span>
      )}
      <span className="small">Open</span>
    </a>
  );
}

function MeetingRow({ item }: { item: Item }) {
  const { clock } = useCortelData();
  const href = item.link.kind === 'meeting' ? `#/meeting/${item.link.recordingId}` : `#/doc/${item.id}`;
  const facts = [
    `${shortWeekdayDate(item.at, clock)} ${clockTime(item.at, clock)}`,
    ...(item.durationS ? [duration(item.durationS)] : []),
    ...(item.project ? [item.project.name] : []),
  ].join(' · ');
  const counts = item.kept > 0 || item.toCheck > 0 ? `${item.kept} kept${item.toCheck > 0 ? ` · ${item.toCheck} to check` : ''}` : null;
  return (
    <li>
      <a className="lrow" href={href}>
        <span className="stack">
          <span>{withoutPrefix(item.title)}</span>
          <span className="small muted">{facts}</span>
        </span>
        {counts && <span className="small faint">{counts}</span>}
      </a>
    </li>
  );
}
