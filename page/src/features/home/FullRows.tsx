// To check row by row, each with the actions that settle it: a guessed item (or two that don't
// match), a group from one source, and a file gone from a watched folder.
import { memo, useEffect, useMemo, useState } from 'react';
import { AppIcon } from '../../domain/apps/apps';
import { type Clock, countPhrase, relativeDay, withoutPrefix } from '../../kit/format';
import { linkHref, webLink } from '../../kit/links';
import { EmptyState } from '../../kit/empty';
import { Button } from '../../kit/ui/button';
import { cx } from '../../kit/ui/cx';
import { useCortelData, useSlice } from '../../controller/controller';
import type { SliceActions } from '../../controller/slice';
import type { CheckItem, RemovedFile, ShellGroup } from '../../controller/to-check';
import { type CheckFilter, type CheckRow, checkRows, groupTitle, removedFileWarning } from '../../domain/to-check/rows';

/** How many rows are drawn at once: a long To check is drawn a batch at a time, so the first
 * rows show at once and the window keeps answering while the rest follow. */
const BATCH = 100;

function useDrawnCount(total: number): number {
  const [drawn, setDrawn] = useState(BATCH);
  useEffect(() => {
    if (drawn >= total) return;
    const timer = setTimeout(() => setDrawn((count) => count + BATCH), 0);
    return () => clearTimeout(timer);
  }, [drawn, total]);
  return drawn;
}

/** The rows under a filter, or what to say when there are none. */
export function FullRows({ filter }: { filter: CheckFilter | null }) {
  const { checks, removedFiles, groups } = useCortelData();
  const { project, area, label } = filter ?? {};
  const rows = useMemo(
    () => checkRows({ checks, removedFiles, groups }, project === undefined ? null : { project, area: area ?? null, label: label ?? '' }),
    [checks, removedFiles, groups, project, area, label],
  );
  const shared = useRowShared();
  const drawn = useDrawnCount(rows.length);
  if (rows.length > 0) {
    return (
      <ul className="check-rows full">
        {rows.slice(0, drawn).map((row) => (
          <Row key={row.id} row={row} out={shared.leaving.has(row.id)} fixing={shared.fixing === row.id} shared={shared} />
        ))}
      </ul>
    );
  }
  if (filter && checkRows({ checks, removedFiles, groups }, null).length > 0) {
    return <p className="muted check-none">Nothing to check in {filter.label}.</p>;
  }
  return <AllChecked />;
}

function AllChecked() {
  const { kept, add: { setAddOpen } } = useSlice('home');
  const line =
    kept === 0
      ? 'Your AI tools can use everything you saved.'
      : `You kept ${countPhrase(kept, 'thing')} today. Your AI tools can use ${kept === 1 ? 'it' : 'all of them'} now.`;
  return (
    <EmptyState
      mood="rest"
      title="Nothing to check"
      line={line}
      action={
        <Button variant="outline" size="sm" onClick={() => setAddOpen(true)}>
          Add to your cortel
        </Button>
      }
    />
  );
}

/** What every row needs of the controller. Its actions never change, and the clock only when the
 * session does, so a row is drawn again only when its own entry changes. */
interface RowShared {
  actions: Actions;
  now: string;
  timeZone: string;
  leaving: ReadonlySet<string>;
  fixing: string | null;
}

type Actions = Pick<
  SliceActions<'home'>,
  'keep' | 'remove' | 'fix' | 'setFixing' | 'keepAll' | 'toggleGroup' | 'groupItem' | 'decideFile'
>;

function useRowShared(): RowShared {
  const { session } = useCortelData();
  const { keep, remove, fix, setFixing, keepAll, toggleGroup, groupItem, decideFile, leaving, fixing } = useSlice('home');
  const actions = useMemo(
    () => ({ keep, remove, fix, setFixing, keepAll, toggleGroup, groupItem, decideFile }),
    [keep, remove, fix, setFixing, keepAll, toggleGroup, groupItem, decideFile],
  );
  const leavingSet = useMemo(() => new Set(leaving), [leaving]);
  return { actions, now: session.now, timeZone: session.timeZone, leaving: leavingSet, fixing };
}

interface RowProps {
  row: CheckRow;
  out: boolean;
  fixing: boolean;
  shared: RowShared;
}

/** The entry a row shows: the same entry means the same drawing. */
function entryOf(row: CheckRow): unknown {
  return row.k === 'card' ? row.item : row.k === 'group' ? row.group : row.file;
}

const Row = memo(
  function Row({ row, out, fixing, shared }: RowProps) {
    const clock = { now: shared.now, timeZone: shared.timeZone };
    return (
      <li className={cx('check-row', out && 'leaving')} data-row={row.k}>
        {row.k === 'card' && <CardRow item={row.item} fixing={fixing} actions={shared.actions} clock={clock} />}
        {row.k === 'group' && <GroupRow group={row.group} actions={shared.actions} />}
        {row.k === 'file' && <FileRow file={row.file} actions={shared.actions} clock={clock} />}
      </li>
    );
  },
  (before, after) =>
    entryOf(before.row) === entryOf(after.row) &&
    before.out === after.out &&
    before.fixing === after.fixing &&
    before.shared.actions === after.shared.actions &&
    before.shared.now === after.shared.now &&
    before.shared.timeZone === after.shared.timeZone,
);

/** One row in full, as home shows the first of its lead rows. */
export function FullRow({ row }: { row: CheckRow }) {
  const shared = useRowShared();
  return <Row row={row} out={shared.leaving.has(row.id)} fixing={shared.fixing === row.id} shared={shared} />;
}

function CardRow({ item, fixing, actions, clock }: { item: CheckItem; fixing: boolean; actions: Actions; clock: Clock }) {
  const { keep, remove, setFixing } = actions;
  const { memory } = item;
  const conflict = item.reason === 'conflict' ? item.conflict : null;
  return (
    <>
      <AppIcon app={memory.source.app} />
      <div className="check-body">
        {fixing ? (
          <FixField item={item} actions={actions} />
        ) : conflict ? (
          <div className="conflict">
            <b>These two don’t match.</b>
            <div className="conflict-sides">
              <div>
                <div className="tiny muted">Saved before</div>
                <p>{conflict.other.text}</p>
              </div>
              <div>
                <div className="tiny muted">Saved {relativeDay(memory.recordedAt, clock)}</div>
                <p>{memory.text}</p>
              </div>
            </div>
          </div>
        ) : (
          <p className="check-text">{memory.text}</p>
        )}
        <div className="small muted">
          {item.guessLabel} · {relativeDay(item.createdAt, clock)}{' '}
          <a href={linkHref(memory.source.link)}>{withoutPrefix(memory.source.title)}</a>
        </div>
        {!fixing && (
          <div className="row check-actions">
            {conflict ? (
              <>
                <Button size="sm" onClick={() => void keep(item.id)}>
                  Use the new one
                </Button>
                <Button variant="outline" size="sm" onClick={() => void remove(item.id)}>
                  Keep the old one
                </Button>
              </>
            ) : (
              <>
                <Button size="sm" onClick={() => void keep(item.id)}>
                  Keep
                </Button>
                <Button variant="outline" size="sm" onClick={() => setFixing(item.id)}>
                  Fix
                </Button>
                <Button variant="ghost" size="sm" onClick={() => void remove(item.id)}>
                  Remove
                </Button>
              </>
            )}
          </div>
        )}
      </div>
    </>
  );
}

function FixField({ item, actions }: { item: CheckItem; actions: Actions }) {
  const { fix, setFixing } = actions;
  const [text, setText] = useState(item.memory.text);
  const ready = text.trim() !== '';
  return (
    <form
      className="stack fix-field"
      onSubmit={(event) => {
        event.preventDefault();
        if (ready) void fix(item.id, text.trim());
      }}
    >
      <textarea
        className="field"
        aria-label="Fix what was saved"
        value={text}
        autoFocus
        onChange={(event) => setText(event.target.value)}
      />
      <div className="row">
        <Button type="submit" size="sm" disabled={!ready}>
          Save
        </Button>
        <Button variant="ghost" size="sm" onClick={() => setFixing(null)}>
          Cancel
        </Button>
      </div>
    </form>
  );
}

function GroupRow({ group, actions }: { group: ShellGroup; actions: Actions }) {
  const { keepAll, toggleGroup, groupItem } = actions;
  return (
    <>
      <AppIcon app={group.app} />
      <div className="check-body">
        <p className="check-text">
          <b>{groupTitle(group)}</b>
        </p>
        <div className="small muted">{group.detail}</div>
        {group.recordingId !== null && (
          <a className="small" href={`#/meeting/${encodeURIComponent(group.recordingId)}`}>
            Open the meeting note
          </a>
        )}
        <div className="row check-actions">
          <Button size="sm" onClick={() => void keepAll(group.id)}>
            Keep all {group.left.length}
          </Button>
          <Button variant="outline" size="sm" aria-expanded={group.open} onClick={() => toggleGroup(group.id)}>
            {group.open ? 'Close' : 'Look through'}
          </Button>
        </div>
        {group.open && (
          <ul className="group-items">
            {group.left.map((item, index) => (
              <li key={item.id} className="row">
                <span className="check-text">{item.text}</span>
                <Button variant="outline" size="xs" onClick={() => void groupItem(group.id, index, 'keep')}>
                  Keep
                </Button>
                <Button variant="ghost" size="xs" onClick={() => void groupItem(group.id, index, 'remove')}>
                  Remove
                </Button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </>
  );
}

function FileRow({ file, actions, clock }: { file: RemovedFile; actions: Actions; clock: Clock }) {
  const { decideFile } = actions;
  const address = webLink(file.source.url);
  return (
    <>
      <AppIcon app={file.source.app} />
      <div className="check-body">
        <p className="check-text">
          <b>{file.name}</b>
        </p>
        <div className="small muted">
          Removed from your folder · {relativeDay(file.createdAt, clock)}{' '}
          {address ? (
            <a href={address} target="_blank" rel="noreferrer">
              {file.source.openLabel}
            </a>
          ) : (
            <span>{file.source.openLabel}</span>
          )}
        </div>
        <p className="small">{removedFileWarning(file.items)}</p>
        <div className="row check-actions">
          <Button size="sm" onClick={() => void decideFile(file.id, 'keep')}>
            Keep
          </Button>
          <Button variant="destructive" size="sm" onClick={() => void decideFile(file.id, 'remove')}>
            Remove
          </Button>
        </div>
      </div>
    </>
  );
}
