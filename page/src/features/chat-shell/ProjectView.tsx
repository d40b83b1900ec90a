// The compact project view of the panel: the project's head, its sky, its sections as tabs and a
// way to the full page.
import { useState, type KeyboardEvent, type ReactNode } from 'react';
import { EmptyState } from '../../kit/empty';
import { relativeDay, shortDate } from '../../kit/format';
import { Icon } from '../../kit/icons';
import { useLoad } from '../../kit/load';
import { Avatar } from '../../kit/people';
import { Button } from '../../kit/ui/button';
import { cx } from '../../kit/ui/cx';
import { AppIcon } from '../../domain/apps/apps';
import { useCortelData, useSlice } from '../../controller/controller';
import { LoadingRow, ServiceLoadError } from '../../domain/pages';
import { useShell } from './context';
import { arrowToTab } from './focus';
import { isStatus } from './failures';
import { kindLabel, latestStatus, type ProjectRecord, projectFacts, type Section, sectionNames, sourceTarget } from './project-facts';
import { ProjectMark } from './ProjectMark';
import { clusterDots, CORE_RADIUS, DOT_RADIUS, type SkySection, SKY_HEIGHT, SKY_WIDTH, skyClusters } from './sky';

const OPEN_QUESTIONS = 2;
const LATELY = 3;

function Sky({ counts, section, show }: { counts: Record<SkySection, number>; section: Section; show: (section: Section) => void }) {
  const clusters = skyClusters(counts);
  if (clusters.length === 0) return null;
  const cx0 = SKY_WIDTH / 2;
  const cy0 = SKY_HEIGHT / 2;
  return (
    <svg className="cs-sky" viewBox={`0 0 ${SKY_WIDTH} ${SKY_HEIGHT}`} role="group" aria-label="What this project holds">
      {clusters.map((cluster) => (
        <line key={`l-${cluster.section}`} x1={cx0} y1={cy0} x2={cluster.x} y2={cluster.y} className="cs-sky-line" />
      ))}
      <circle cx={cx0} cy={cy0} r={CORE_RADIUS} className="cs-sky-core" />
      {clusters.map((cluster) => (
        <g
          key={cluster.section}
          className={cx('cs-sky-cluster', section === cluster.section && 'current')}
          role="button"
          tabIndex={0}
          aria-label={`${cluster.label}: ${cluster.count}`}
          aria-current={section === cluster.section || undefined}
          onClick={() => show(cluster.section)}
          onKeyDown={(event) => (event.key === 'Enter' || event.key === ' ') && show(cluster.section)}
        >
          {clusterDots(cluster.count).map((dot, index) => (
            <circle key={index} cx={cluster.x + dot.x} cy={cluster.y + dot.y} r={DOT_RADIUS} />
          ))}
          <text x={cluster.x} y={cluster.y + 34} textAnchor="middle" className="cs-sky-label">
            {cluster.label} {cluster.count}
          </text>
        </g>
      ))}
    </svg>
  );
}

function Row({ text, meta, onClick, quiet, lead }: { text: string; meta: string; onClick?: () => void; quiet?: boolean; lead?: ReactNode }) {
  const inner = (
    <>
      {lead}
      <span className="cs-pv-text">{text}</span>
      <span className="tiny muted">{meta}</span>
    </>
  );
  return (
    <li className={cx('cs-pv-row', quiet && 'quiet')}>
      {onClick ? (
        <button type="button" onClick={onClick}>
          {inner}
        </button>
      ) : (
        <div>{inner}</div>
      )}
    </li>
  );
}

function SectionBody({ record, section, show }: { record: ProjectRecord; section: Section; show: (section: Section) => void }) {
  const { shell } = useShell();
  const { clock, company } = useCortelData();
  const facts = projectFacts(record, company);
  const day = (at: string) => shortDate(at, clock);
  const openNote = (id: string) => () => shell.openArtifact({ kind: 'note', id });
  switch (section) {
    case 'overview': {
      const latest = latestStatus(record);
      const questions = record.openQuestions.slice(0, OPEN_QUESTIONS);
      const lately = record.changes.slice(0, LATELY);
      if (!latest && questions.length === 0 && lately.length === 0) {
        return <EmptyState size="sm" title="Nothing new lately" line="Changes in the last two weeks show up here." />;
      }
      return (
        <div className="cs-pv-overview">
          {latest && (
            <section>
              <h3 className="section-label">Latest</h3>
              <ul className="cs-pv-rows">
                <Row
                  lead={<AppIcon app={latest.memory.source.app} />}
                  text={latest.memory.text}
                  meta={latest.waiting ? 'To check' : day(latest.memory.recordedAt)}
                  onClick={openNote(latest.memory.id)}
                />
              </ul>
            </section>
          )}
          {questions.length > 0 && (
            <section>
              <h3 className="section-label">Open questions</h3>
              <ul className="cs-pv-rows">
                {questions.map((question) => (
                  <Row key={question} text={question} meta="" />
                ))}
              </ul>
              {record.waiting.length > 0 && (
                <Button variant="link" size="xs" onClick={() => show('check')}>
                  Review in To check
                </Button>
              )}
            </section>
          )}
          {lately.length > 0 && (
            <section>
              <h3 className="section-label">Lately</h3>
              <ul className="cs-pv-rows">
                {lately.map((change) => (
                  <Row key={`${change.memoryId}-${change.at}`} text={change.text} meta={day(change.at)} onClick={openNote(change.memoryId)} />
                ))}
              </ul>
              {(record.changes.length > LATELY || record.memories.length > LATELY) && (
                <Button variant="link" size="xs" onClick={() => show('saved')}>
                  See all
                </Button>
              )}
            </section>
          )}
        </div>
      );
    }
    case 'decisions':
      return (
        <ul className="cs-pv-rows">
          {facts.decisions.map((memory) => (
            <Row key={memory.id} text={memory.text} meta={day(memory.recordedAt)} onClick={openNote(memory.id)} />
          ))}
        </ul>
      );
    case 'saved':
      return (
        <ul className="cs-pv-rows">
          {facts.saved.map((memory) => {
            const replaced = memory.replacedBy !== null;
            return (
              <Row
                key={memory.id}
                quiet={replaced}
                text={memory.text}
                meta={`${replaced ? 'Replaced · ' : ''}${kindLabel(memory.kind)} · ${day(memory.recordedAt)}`}
                onClick={openNote(memory.id)}
              />
            );
          })}
        </ul>
      );
    case 'check':
      return (
        <>
          <ul className="cs-pv-rows">
            {record.waiting.map((memory) => (
              <Row key={memory.id} text={memory.text} meta={day(memory.recordedAt)} onClick={openNote(memory.id)} />
            ))}
          </ul>
          <Button variant="link" size="xs" onClick={() => shell.openArtifact({ kind: 'check' })}>
            Review them in To check
          </Button>
        </>
      );
    case 'sources':
      return (
        <ul className="cs-pv-rows">
          {record.sources.map((source) => (
            <Row key={source.id} lead={<AppIcon app={source.app} />} text={source.title} meta={day(source.at)} onClick={() => shell.openArtifact(sourceTarget(source.link))} />
          ))}
        </ul>
      );
    case 'meetings':
      return (
        <ul className="cs-pv-rows">
          {record.meetings.map((meeting) => (
            <Row
              key={meeting.recordingId}
              text={meeting.title}
              meta={relativeDay(meeting.startedAt, clock)}
              onClick={() => shell.openArtifact({ kind: 'meeting', id: meeting.recordingId, t: null })}
            />
          ))}
        </ul>
      );
    case 'people':
      return (
        <ul className="cs-pv-rows">
          {facts.people.map((person) => (
            <Row key={person.name} lead={<Avatar person={{ name: person.name, initials: initialsOf(person.name), color: 'var(--muted-foreground)' }} size="sm" />} text={person.name} meta={person.line} />
          ))}
        </ul>
      );
  }
}

function initialsOf(name: string): string {
  return name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => word[0]!.toUpperCase())
    .join('');
}

function Loaded({ record }: { record: ProjectRecord }) {
  const { shell, covering } = useShell();
  const { company } = useCortelData();
  const { add: { setAddOpen } } = useSlice('chat-shell');
  const [chosen, setChosen] = useState<Section>('overview');
  const { project } = record;
  const facts = projectFacts(record, company);
  const section = facts.sections.includes(chosen) ? chosen : 'overview';

  const askAboutIt = () => {
    void shell.askInNewChat(`Where are we with ${project.name}?`, { kind: 'project', projectId: project.id });
    shell.backToChat(covering);
  };
  const key = (event: KeyboardEvent<HTMLDivElement>) => {
    const at = arrowToTab(event, event.currentTarget, facts.sections.indexOf(section), facts.sections.length);
    if (at !== null) setChosen(facts.sections[at]!);
  };

  return (
    <div className="cs-project" data-view="Project">
      <header className="cs-pv-head">
        <ProjectMark project={project} size="lg" />
        <div className="cs-pv-name">
          <h2>{project.name}</h2>
          {project.status && <p className="small muted">{project.status}</p>}
          {project.next && (
            <p className="small">
              <span className="section-label">Next</span> {project.next}
            </p>
          )}
        </div>
        <Button size="sm" variant="outline" onClick={askAboutIt}>
          Ask about it
        </Button>
        <Button size="icon-sm" variant="ghost" aria-label="Project settings" title="Project settings" onClick={() => shell.setProjectSettings(project.id)}>
          <Icon name="gear" size="sm" />
        </Button>
      </header>
      {project.progress > 0 && (
        <div className="cs-progress">
          <div className="cs-progress-bar" role="progressbar" aria-valuenow={project.progress} aria-valuemin={0} aria-valuemax={100}>
            <span style={{ width: `${project.progress}%` }} />
          </div>
          <span className="tiny muted">{project.progress}% done</span>
        </div>
      )}
      {facts.empty ? (
        <EmptyState
          title="Nothing saved here yet"
          line="Save a message, a decision or a note from any AI tool and it lands here, with where it came from."
          action={
            <Button size="sm" onClick={() => setAddOpen(true)}>
              Add to your cortel
            </Button>
          }
        />
      ) : (
        <>
          <Sky
            counts={{ decisions: facts.counts.decisions, saved: facts.counts.saved, people: facts.counts.people, sources: facts.counts.sources }}
            section={section}
            show={setChosen}
          />
          <div className="cs-pv-tabs" role="tablist" aria-label="Sections" onKeyDown={key}>
            {facts.sections.map((name) => (
              <button
                key={name}
                type="button"
                role="tab"
                aria-selected={name === section}
                tabIndex={name === section ? 0 : -1}
                onClick={() => setChosen(name)}
              >
                {sectionNames[name]}
                {name !== 'overview' && <span className="cs-count">{facts.counts[name]}</span>}
              </button>
            ))}
          </div>
          <div role="tabpanel" aria-label={sectionNames[section]} className="cs-pv-section">
            <SectionBody record={record} section={section} show={setChosen} />
          </div>
        </>
      )}
      <footer className="cs-pv-foot">
        <Button variant="link" size="xs" onClick={() => shell.openArtifact({ kind: 'project', id: project.id, full: true })}>
          Open the full project page
        </Button>
      </footer>
    </div>
  );
}

export function ProjectView({ id }: { id: string }) {
  const { client } = useCortelData();
  const load = useLoad(() => client.call('getProject', { params: { id } }), [client, id]);
  if (load.error) {
    if (isStatus(load.error, 404, 400)) return <EmptyState mood="look" title="This project isn’t here" line="It may have been removed." />;
    return <ServiceLoadError error={load.error} retry={load.retry} />;
  }
  if (!load.data) return <LoadingRow />;
  return <Loaded record={load.data} />;
}
