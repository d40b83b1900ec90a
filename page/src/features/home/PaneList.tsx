// The pane beside the map: the day's greeting, what needs the person under the map's filter, the
// projects (a click shows one on the map, a modified click opens it) and what is coming up.
import type { MouseEvent, ReactNode } from 'react';
import type { Project } from '../../api/records';
import { longWeekdayDate } from '../../kit/format';
import { AreaDot } from '../../kit/people';
import { Button } from '../../kit/ui/button';
import { Tag } from '../../kit/ui/toggle';
import { cx } from '../../kit/ui/cx';
import { useCortelData } from '../../controller/controller';
import { goTo } from '../../kit/router';
import { type CheckFilter, checkAddress, checkRows, matches, rowsTotal } from '../../domain/to-check/rows';
import { projectOrder } from './day';
import { GetStarted } from './GetStarted';
import type { HomeSlots } from './slots';

export interface PaneListProps {
  onboardingHref: string;
  filter: CheckFilter | null;
  /** The card of what is selected on the map. */
  card?: ReactNode;
  onProject: (project: Project) => void;
  onEverything: () => void;
  slots?: HomeSlots;
}

const PANE_ROWS = 2;
const PANE_COMING = 3;

/** A click with a modifier or another button opens the page instead of showing the place. */
function opensPage(event: MouseEvent): boolean {
  return event.metaKey || event.ctrlKey || event.shiftKey || event.button !== 0;
}

export function PaneList({ onboardingHref, filter, card, onProject, onEverything, slots = {} }: PaneListProps) {
  const data = useCortelData();
  const { today, clock, session, memories, projects } = data;
  const rows = checkRows(data, filter);
  const filtered = filter ? rowsTotal(rows) : data.toCheckCount;
  const own = filter?.project ? (projects.find((project) => project.id === filter.project)?.counts.toCheck ?? 0) : 0;
  const count = Math.max(filtered, own);
  const address = checkAddress(filter);
  const areaOf = (projectId: string | null) => projects.find((project) => project.id === projectId)?.area.slug ?? '';
  const coming = today.comingUp
    .filter((entry) => matches(filter, areaOf(entry.project?.id ?? null), entry.project?.id ?? null))
    .slice(0, PANE_COMING);

  const click = (project: Project) => (event: MouseEvent) => {
    event.preventDefault();
    if (opensPage(event)) goTo(`#/project/${encodeURIComponent(project.id)}`);
    else onProject(project);
  };

  return (
    <div className="pane-list">
      <div className="small muted">{longWeekdayDate(clock.now, clock)}</div>
      <h2>{today.greeting}</h2>
      {session.flags.agent_onboarding
        ? slots.onboardingCompact
        : memories.length === 0 && <GetStarted onboardingHref={onboardingHref} />}
      {filter && (
        <p className="row small showing">
          Showing {filter.label}
          <Button variant="link" size="xs" onClick={onEverything}>
            Show everything
          </Button>
        </p>
      )}
      {card}
      <section className="pane-section">
        <div className="section-label">Needs you</div>
        {count > 0 ? (
          <>
            <p className="row">
              <span>
                <b>{count}</b> to check
              </span>
              <Button asChild size="xs">
                <a href={address}>Review</a>
              </Button>
            </p>
            <ul className="pane-rows">
              {rows.slice(0, PANE_ROWS).map((row) => (
                <li key={row.id}>
                  <a className="lrow small" href={address}>
                    {row.k === 'card' ? row.item.memory.text : row.k === 'file' ? row.file.name : row.group.title}
                  </a>
                </li>
              ))}
            </ul>
          </>
        ) : (
          <p className="small muted">Nothing to check{filter ? ` in ${filter.label}` : ''}.</p>
        )}
      </section>
      {projects.length > 0 && (
        <section className="pane-section">
          <div className="section-label">
            Projects <span className="faint">{projects.length}</span>
          </div>
          <p id="pane-project-hint" className="sr">
            Shows it on the map. Ctrl-click opens the project.
          </p>
          <ul className="pane-rows">
            {projectOrder(projects).map((project) => (
              <li key={project.id}>
                <a
                  className={cx('lrow', filter !== null && project.area.slug !== filter.area && 'dimmed')}
                  href={`#/project/${encodeURIComponent(project.id)}`}
                  aria-current={filter?.project === project.id ? 'true' : undefined}
                  aria-describedby="pane-project-hint"
                  onClick={click(project)}
                  onAuxClick={click(project)}
                >
                  <AreaDot area={project.area} />
                  <span className="pane-name">{project.name}</span>
                  {project.status && <Tag variant={project.health === 'risk' ? 'red' : 'default'}>{project.status}</Tag>}
                  {project.counts.toCheck > 0 && <span className="small faint">{project.counts.toCheck} to check</span>}
                </a>
              </li>
            ))}
          </ul>
        </section>
      )}
      {coming.length > 0 && (
        <section className="pane-section">
          <div className="section-label">Coming up</div>
          <ul className="pane-rows">
            {coming.map((entry, index) => (
              <li key={index} className="lrow small">
                <span>{entry.text}</span>
                <span className="faint">{entry.dueLabel}</span>
              </li>
            ))}
          </ul>
        </section>
      )}
      <a className="small" href="#/list">
        See everything
      </a>
    </div>
  );
}
