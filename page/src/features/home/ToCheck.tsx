// To check: everything the AI tools and connected apps guessed, to keep, fix or remove; narrowed
// to a project or an area by the address.
import { Button } from '../../kit/ui/button';
import { useCortelData } from '../../controller/controller';
import { BackToView } from '../../domain/pages';
import { CountBadge } from '../../domain/to-check/compact';
import { checkRows, rowsTotal } from '../../domain/to-check/rows';
import { filterOf } from './filter';
import { FullRows } from './FullRows';
import './home.css';

export function ToCheck({ q }: { q: Record<string, string> }) {
  const data = useCortelData();
  const filter = filterOf(q, data.projects, data.areas);
  return (
    <section className="page to-check" data-view="To check">
      <BackToView />
      <h1 className="row">
        To check {filter ? <span className="count-badge">{rowsTotal(checkRows(data, filter))}</span> : <CountBadge />}
      </h1>
      <p className="muted">
        Things your AI tools and apps guessed. Keep what is right, fix what is close, remove the rest. What you say
        yourself is saved straight away.
      </p>
      {filter && (
        <p className="row small showing">
          Showing {filter.label}
          <Button asChild variant="link" size="xs">
            <a href="#/check">Show everything</a>
          </Button>
        </p>
      )}
      <FullRows filter={filter} />
    </section>
  );
}
