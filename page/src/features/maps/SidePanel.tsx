// Beside the map on a wide window: what waits in To check, what is coming up and what changed.
import { AppIcon } from '../../domain/apps/apps';
import { linkHref } from '../../kit/links';
import { CompactToCheck, CountBadge } from '../../domain/to-check/compact';
import { useCortelData } from '../../controller/controller';

const SHOWN = 4;

export function SidePanel() {
  const { today } = useCortelData();
  const changes = [...today.changes].sort((a, b) => Date.parse(b.at) - Date.parse(a.at)).slice(0, SHOWN);
  const coming = today.comingUp.slice(0, SHOWN);
  return (
    <div className="map-side">
      <section>
        <h2 className="row">
          To check <CountBadge />
          <a className="small map-side-all" href="#/check">
            All
          </a>
        </h2>
        <CompactToCheck />
      </section>
      {coming.length > 0 && (
        <section>
          <h2>Coming up</h2>
          <ul className="map-side-list">
            {coming.map((entry, index) => (
              <li key={index} className="lrow">
                {entry.project ? <a href={`#/project/${encodeURIComponent(entry.project.id)}`}>{entry.text}</a> : <span>{entry.text}</span>}
                <span className="small faint">{entry.dueLabel}</span>
              </li>
            ))}
          </ul>
        </section>
      )}
      {changes.length > 0 && (
        <section>
          <h2>What changed</h2>
          <ul className="map-side-list">
            {changes.map((change, index) => (
              <li key={index}>
                <a className="lrow" href={linkHref(change.link)}>
                  <AppIcon app={change.app} size="sm" />
                  <span>{change.text}</span>
                </a>
              </li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}
