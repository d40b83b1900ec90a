// The list of projects an "@" in the box offers, chosen with the arrows or the pointer.
import type { Project } from '../../api/records';
import { cx } from '../../kit/ui/cx';

export function ProjectList(props: { id: string; labelId: string; query: string; matches: Project[]; choice: number; onPick: (project: Project) => void }) {
  return (
    <div id={props.id} className="ask-projects popover" role="listbox" aria-labelledby={props.labelId}>
      <p id={props.labelId} className="section-label">
        Ask or save about a project
      </p>
      {props.matches.length === 0 ? (
        <p className="muted small">No project called “{props.query}”.</p>
      ) : (
        props.matches.map((project, index) => (
          <div
            key={project.id}
            role="option"
            aria-selected={index === props.choice}
            className={cx('menu-item', index === props.choice && 'chosen')}
            onMouseDown={(event) => {
              event.preventDefault();
              props.onPick(project);
            }}
          >
            {project.name}
          </div>
        ))
      )}
      <p className="tiny muted">
        <kbd>↑↓</kbd> to choose <kbd>↵</kbd> to pick <kbd>esc</kbd> to close
      </p>
    </div>
  );
}
