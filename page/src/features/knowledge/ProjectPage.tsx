// The page of one project: where it stands, what two sources disagree on, what changed, its
// decisions and everything else saved about it, with its meetings, sources and people beside.
import { useState } from 'react';
import type { Answered } from '../../api/client';
import { AppIcon } from '../../domain/apps/apps';
import { Avatar, AreaTag, KindTag } from '../../kit/people';
import { shortDate, shortWeekdayDate } from '../../kit/format';
import { linkHref } from '../../kit/links';
import { Button } from '../../kit/ui/button';
import { Tag } from '../../kit/ui/toggle';
import { cx } from '../../kit/ui/cx';
import { useCortelData, useSlice } from '../../controller/controller';
import { changeLabel, decisionTimeline, everythingElse, latestLine, personLine, waitSentence } from './facts';
import { KnowledgePage, RecordView, useRecord } from './record';
import './knowledge.css';

type ProjectRecord = Answered<'getProject'>;

const CHANGES_SHOWN = 5;

export function ProjectPage({ id }: { id: string }) {
  const { client } = useCortelData();
  const record = useRecord((projectId) => client.call('getProject', { params: { id: projectId } }), id);
  return (
    <RecordView view="Project" notHere="This project isn’t here" record={record}>
      {(page) => <ProjectView page={page} />}
    </RecordView>
  );
}

function ProjectView({ page }: { page: ProjectRecord }) {
  const { ask: { ask } } = useSlice('knowledge');
  const { project } = page;
  return (
    <KnowledgePage view="Project" className="project-page">
      <header>
        <div className="row tags">
          <AreaTag area={project.area} />
          {project.status && <Tag variant={project.health === 'risk' ? 'red' : 'green'}>{project.status}</Tag>}
        </div>
        <h1>{project.name}</h1>
        {project.summary && <p className="muted">{project.summary}</p>}
        <div className="row actions">
          <Button asChild variant="outline" size="sm">
            <a href={`#/map?focus=${encodeURIComponent(`p:${project.id}`)}`}>On the map</a>
          </Button>
          <Button variant="outline" size="sm" onClick={() => void ask(`Where are we with ${project.name}?`)}>
            Ask about it
          </Button>
        </div>
      </header>
      <div className="project-grid">
        <div className="project-main">
          <MainCard page={page} />
          <ConflictCard projectId={project.id} />
          <OpenQuestions page={page} />
          <Changes page={page} />
          <Decisions page={page} />
          <Everything page={page} />
        </div>
        <aside className="project-side">
          <Side page={page} />
        </aside>
      </div>
    </KnowledgePage>
  );
}

function MainCard({ page }: { page: ProjectRecord }) {
  const { clock, company } = useCortelData();
  const { project } = page;
  const next = page.nextSteps.length > 0 ? page.nextSteps : project.next ? [project.next] : [];
  return (
    <div className="card project-card">
      {project.progress > 0 && (
        <div className="progress">
          <span className="bar">
            <span style={{ width: `${project.progress}%` }} />
          </span>
          <span className="small">{project.progress}% done</span>
        </div>
      )}
      <dl className="facts">
        <dt>Latest</dt>
        <dd>{latestLine(project, page.memories, page.waiting, clock)}</dd>
        <dt>Next</dt>
        <dd>
          {next.length > 1 ? (
            <ul>
              {next.map((step, index) => (
                <li key={index}>{step}</li>
              ))}
            </ul>
          ) : (
            (next[0] ?? '—')
          )}
        </dd>
        {company && (
          <>
            <dt>Lead</dt>
            <dd>{project.lead.name}</dd>
          </>
        )}
      </dl>
    </div>
  );
}

function ConflictCard({ projectId }: { projectId: string }) {
  const { conflicts } = useCortelData();
  const { home: { resolve } } = useSlice('knowledge');
  const conflict = conflicts.find((candidate) => candidate.project?.id === projectId);
  if (!conflict) return null;
  return (
    <div className="card conflict-card">
      <b>{conflict.title}</b>
      <div className="conflict-sides">
        <div>
          <div className="tiny muted">{conflict.aSource}</div>
          <p>{conflict.a.text}</p>
        </div>
        <div>
          <div className="tiny muted">{conflict.bSource}</div>
          <p>{conflict.b.text}</p>
        </div>
      </div>
      <div className="row">
        <Button size="sm" onClick={() => void resolve(conflict.id, 'both')}>
          Both stand: this one is an exception
        </Button>
        <Button variant="outline" size="sm" onClick={() => void resolve(conflict.id, 'old')}>
          The document wins for everyone on it
        </Button>
      </div>
    </div>
  );
}

function OpenQuestions({ page }: { page: ProjectRecord }) {
  if (page.openQuestions.length === 0) return null;
  return (
    <section>
      <h2 className="row">
        Open questions
        {page.toCheck.length > 0 && (
          <Button asChild variant="outline" size="xs">
            <a href="#/check">Check {page.toCheck.length}</a>
          </Button>
        )}
      </h2>
      <ul>
        {page.openQuestions.map((question, index) => (
          <li key={index}>{question}</li>
        ))}
      </ul>
    </section>
  );
}

function Changes({ page }: { page: ProjectRecord }) {
  const { clock } = useCortelData();
  const [all, setAll] = useState(false);
  const waiting = new Set(page.waiting.map((memory) => memory.id));
  const shown = all ? page.changes : page.changes.slice(0, CHANGES_SHOWN);
  return (
    <section>
      <h2>What changed</h2>
      {page.changes.length === 0 ? (
        <p className="muted">Nothing new in the last two weeks.</p>
      ) : (
        <ul className="changes">
          {shown.map((change, index) => {
            const label = changeLabel(change, waiting);
            return (
              <li key={`${change.memoryId}-${index}`} className="lrow">
                <KindTag kind={change.kind} />
                <span className="small faint">
                  {shortWeekdayDate(change.at, clock)}
                  {label && ` · ${label}`}
                </span>
                <a href={`#/note/${encodeURIComponent(change.memoryId)}`}>{change.text}</a>
              </li>
            );
          })}
        </ul>
      )}
      {!all && page.changes.length > CHANGES_SHOWN && (
        <Button variant="link" size="xs" onClick={() => setAll(true)}>
          Show all {page.changes.length}
        </Button>
      )}
    </section>
  );
}

function Decisions({ page }: { page: ProjectRecord }) {
  const { clock } = useCortelData();
  const timeline = decisionTimeline(page.memories, clock);
  if (timeline.length === 0) return null;
  const byId = new Map(page.memories.map((memory) => [memory.id, memory]));
  return (
    <section>
      <h2>Decisions</h2>
      <ol className="timeline">
        {timeline.map(({ memory, replaced }) => {
          const source = byId.get(memory.id)?.source;
          return (
            <li key={memory.id} className={cx(replaced ? 'was muted' : 'current')}>
              <span className="small faint">
                {shortWeekdayDate(memory.recordedAt, clock)}
                {replaced}
              </span>
              <p>{replaced ? <s>{memory.text}</s> : memory.text}</p>
              {source && (
                <a className="small" href={linkHref(source.link)}>
                  {source.title}
                </a>
              )}
            </li>
          );
        })}
      </ol>
    </section>
  );
}

function Everything({ page }: { page: ProjectRecord }) {
  const { clock } = useCortelData();
  const { add: { setAddOpen } } = useSlice('knowledge');
  if (page.memories.length > 0) {
    const groups = everythingElse(page.memories);
    if (groups.length === 0) return null;
    return (
      <section>
        <h2>Everything else saved</h2>
        {groups.map((group) => (
          <div key={group.title}>
            <div className="section-label">{group.title}</div>
            <ul>
              {group.memories.map((memory) => (
                <li key={memory.id}>
                  <a className="lrow" href={`#/note/${encodeURIComponent(memory.id)}`}>
                    <span>{memory.text}</span>
                    <span className="small faint">
                      {shortDate(memory.recordedAt, clock)} · {memory.source.title}
                    </span>
                  </a>
                </li>
              ))}
            </ul>
          </div>
        ))}
      </section>
    );
  }
  if (page.waiting.length > 0) {
    return (
      <section className="empty-here">
        <h2>Nothing kept here yet</h2>
        <p className="muted">{waitSentence(page.waiting.length)}</p>
        <Button asChild size="sm">
          <a href="#/check">Check {page.waiting.length}</a>
        </Button>
      </section>
    );
  }
  return (
    <section className="empty-here">
      <h2>Nothing saved here yet</h2>
      <p className="muted">Save a message, a decision or a note from any AI tool and it lands here, with where it came from.</p>
      <Button variant="outline" size="sm" onClick={() => setAddOpen(true)}>
        Add to your cortel
      </Button>
    </section>
  );
}

function Side({ page }: { page: ProjectRecord }) {
  const { clock, company } = useCortelData();
  const team = company ? page.project.team : [];
  const teamNames = new Set(team.map((person) => person.name));
  const others = page.people.filter((person) => !teamNames.has(person.name));
  return (
    <>
      {page.meetings.length > 0 && (
        <section>
          <div className="section-label">Meetings</div>
          <ul>
            {page.meetings.map((meeting) => (
              <li key={meeting.recordingId}>
                <SideLink href={`#/meeting/${encodeURIComponent(meeting.recordingId)}`} app="rec" title={meeting.title} at={shortDate(meeting.startedAt, clock)} />
              </li>
            ))}
          </ul>
        </section>
      )}
      {page.sources.length > 0 && (
        <section>
          <div className="section-label">Sources</div>
          <ul>
            {page.sources.map((source) => (
              <li key={source.id}>
                <SideLink href={linkHref(source.link)} app={source.app} title={source.title} at={shortDate(source.at, clock)} />
              </li>
            ))}
          </ul>
        </section>
      )}
      {(team.length > 0 || others.length > 0) && (
        <section>
          <div className="section-label">People on this</div>
          <ul>
            {team.map((person) => (
              <li key={person.id} className="lrow">
                <Avatar person={person} size="sm" />
                {person.name}
              </li>
            ))}
            {others.map((person) => (
              <li key={person.name} className="lrow">
                <span>{person.name}</span>
                <span className="small faint">{personLine(person)}</span>
              </li>
            ))}
          </ul>
        </section>
      )}
    </>
  );
}

function SideLink({ href, app, title, at }: { href: string; app: string; title: string; at: string }) {
  return (
    <a className="lrow" href={href}>
      <AppIcon app={app} size="sm" />
      <span>{title}</span>
      <span className="small faint">{at}</span>
    </a>
  );
}
