import { Icon } from './icons';
import { Button } from './ui/button';

export interface Tick {
  id: string;
  title: string;
  /** What the step is for (with `lineWhileOpen`, shown only until the step is done). */
  line: string;
  done: boolean;
  /** The button's word, and the longer name a screen reader hears when it differs. */
  action: string;
  actionLabel?: string;
  act: () => void;
}

/** Steps a person ticks off: a round tick, the title and its line, and the step's button while it
 * is not done. */
export function TickList({ ticks, lineWhileOpen = false }: { ticks: Tick[]; lineWhileOpen?: boolean }) {
  return (
    <ol className="tick-list">
      {ticks.map((tick) => (
        <li key={tick.id} className="row" data-done={tick.done}>
          <span className="tick">{tick.done ? <Icon name="check" size="sm" /> : null}</span>
          <div className="tick-text">
            <b>{tick.title}</b>
            {!(lineWhileOpen && tick.done) && <div className="small muted">{tick.line}</div>}
          </div>
          {!tick.done && (
            <Button variant="outline" size="sm" aria-label={tick.actionLabel} onClick={tick.act}>
              {tick.action}
            </Button>
          )}
        </li>
      ))}
    </ol>
  );
}
