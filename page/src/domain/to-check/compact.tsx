// The short forms of To check that other views embed: a short row, the compact list of the map's
// side panel and the count badge.
import { AppIcon } from '../apps/apps';
import { countPhrase } from '../../kit/format';
import { Button } from '../../kit/ui/button';
import { cx } from '../../kit/ui/cx';
import { useDomain } from '../slices';
import { type CheckRow, compactRows, groupTitle, rowWeight } from './rows';

/** How many rows the compact list shows before "{n} more to check". */
const COMPACT_ROWS = 4;

/** One row in a line: its text and the one action that settles it (or a way to choose). */
export function ShortRow({ row }: { row: CheckRow }) {
  const { keep, keepAll, leaving } = useDomain();
  const out = leaving.includes(row.id);
  const choose = (
    <Button asChild variant="outline" size="xs">
      <a href="#/check">Choose</a>
    </Button>
  );
  let body;
  if (row.k === 'group') {
    body = (
      <>
        <AppIcon app={row.group.app} size="sm" />
        <span className="short-text">{groupTitle(row.group)}</span>
        <Button variant="outline" size="xs" onClick={() => void keepAll(row.group.id)}>
          Keep all {row.group.left.length}
        </Button>
      </>
    );
  } else if (row.k === 'file') {
    body = (
      <>
        <AppIcon app={row.file.source.app} size="sm" />
        <span className="short-text">{row.file.name} was removed from your folder</span>
        {choose}
      </>
    );
  } else if (row.item.reason === 'conflict' && row.item.conflict) {
    body = (
      <>
        <AppIcon app={row.item.memory.source.app} size="sm" />
        <b className="short-text">These two don’t match</b>
        {choose}
      </>
    );
  } else {
    body = (
      <>
        <AppIcon app={row.item.memory.source.app} size="sm" />
        <span className="short-text">{row.item.memory.text}</span>
        <Button variant="outline" size="xs" disabled={out} onClick={() => void keep(row.item.id)}>
          Keep
        </Button>
      </>
    );
  }
  return (
    <li className={cx('check-row short', out && 'leaving')} data-row={row.k}>
      {body}
    </li>
  );
}

/** To check in a few lines: groups, then cards, then removed files, and how many more wait. */
export function CompactToCheck() {
  const controller = useDomain();
  const { toCheckCount, kept } = controller;
  if (toCheckCount === 0) {
    return <p className="small muted compact-check">Nothing to check. You kept {countPhrase(kept, 'thing')} today.</p>;
  }
  const rows = compactRows(controller);
  const shown = rows.slice(0, COMPACT_ROWS);
  const more = toCheckCount - shown.reduce((sum, row) => sum + rowWeight(row), 0);
  return (
    <div className="compact-check">
      <ul className="check-rows">
        {shown.map((row) => (
          <ShortRow key={row.id} row={row} />
        ))}
      </ul>
      {more > 0 && (
        <a className="small" href="#/check">
          {more} more to check
        </a>
      )}
    </div>
  );
}

/** The number waiting in To check; nothing when none waits. */
export function CountBadge({ count }: { count?: number }) {
  const { toCheckCount } = useDomain();
  const shown = count ?? toCheckCount;
  if (shown === 0) return null;
  return (
    <span className="count-badge" aria-label={`${shown} to check`}>
      {shown}
    </span>
  );
}
