// The card of what is selected on the map: a memory, a project, an area or an app.
import type { ReactNode } from 'react';
import { appOf } from '../../api/catalogue';
import { countPhrase, relativeDay, shortDate } from '../../kit/format';
import { kindNames } from '../../kit/kinds';
import { linkHref } from '../../kit/links';
import { useLoad } from '../../kit/load';
import { AreaTag, KindTag } from '../../kit/people';
import { Button } from '../../kit/ui/button';
import { Tag } from '../../kit/ui/toggle';
import { AppIcon, SourceLink } from '../../domain/apps/apps';
import { useCortelData, useSlice } from '../../controller/controller';
import { projectFacts } from './card-facts';
import type { MapNode } from './model';

export interface CardProps {
  node: MapNode;
  /** The project a memory was reached from; its card offers the way back. */
  parent: MapNode | null;
  onClose: () => void;
  onSelect: (node: MapNode) => void;
  onFly: (id: string) => void;
  onArea: (slug: string) => void;
}

export function MapCard(props: CardProps) {
  const { node } = props;
  if (node.kind === 'memory') return <MemoryCard {...props} />;
  if (node.kind === 'project') return <ProjectCard {...props} />;
  if (node.kind === 'area') return <AreaCard {...props} />;
  if (node.kind === 'app') return <AppCard {...props} />;
  return null;
}

function Shell({ tags, onClose, children, label }: { tags: ReactNode; onClose: () => void; children: ReactNode; label: string }) {
  return (
    <aside className="card map-card" aria-label={label}>
      <div className="row map-card-head">
        {tags}
        <Button variant="ghost" size="xs" className="map-card-close" onClick={onClose}>
          Close
        </Button>
      </div>
      {children}
    </aside>
  );
}

function MemoryCard({ node, parent, onClose, onSelect }: CardProps) {
  const { client, clock, areas } = useCortelData();
  const memory = node.memory!;
  const page = useLoad(() => client.call('getMemory', { params: { id: memory.id } }), [client, memory.id]);
  const older = (page.data?.history ?? []).filter((entry) => !entry.current && entry.memoryId !== memory.id);
  const area = areas.find((a) => a.slug === memory.area.slug) ?? memory.area;
  return (
    <Shell label={memory.text} onClose={onClose} tags={<><KindTag kind={memory.kind} /><AreaTag area={area} /></>}>
      {parent && (
        <Button variant="link" size="xs" className="map-card-back" onClick={() => onSelect(parent)}>
          ← {parent.label}
        </Button>
      )}
      <p className="map-card-text">{memory.text}</p>
      <SourceLink app={memory.source.app} href={linkHref(memory.source.link)} label={memory.source.title} />
      <p className="small muted">
        {shortDate(memory.recordedAt, clock)} · {memory.originLabel}
      </p>
      {older.length > 0 && (
        <section>
          <div className="section-label">Changed</div>
          <ul className="map-card-list">
            {older.map((entry) => (
              <li key={entry.memoryId} className="small">
                <s>{entry.text}</s> <span className="muted">Was true from {shortDate(entry.recordedAt, clock)}</span>
              </li>
            ))}
          </ul>
        </section>
      )}
      <div className="row">
        <Button asChild size="xs">
          <a href={`#/note/${encodeURIComponent(memory.id)}`}>Open</a>
        </Button>
        {memory.project && (
          <a className="small" href={`#/project/${encodeURIComponent(memory.project.id)}`}>
            {memory.project.name}
          </a>
        )}
      </div>
    </Shell>
  );
}

function ProjectCard({ node, onClose, onFly }: CardProps) {
  const { projects, memories, clock } = useCortelData();
  const project = projects.find((p) => p.id === node.project);
  if (!project) return null;
  const facts = projectFacts(project, memories);
  return (
    <Shell
      label={project.name}
      onClose={onClose}
      tags={
        <>
          <AreaTag area={project.area} />
          <Tag variant={project.health === 'risk' ? 'red' : 'green'}>{project.status}</Tag>
        </>
      }
    >
      <h3 className="map-card-title">{project.name}</h3>
      {project.summary && <p className="small">{project.summary}</p>}
      <Button asChild size="xs">
        <a href={`#/project/${encodeURIComponent(project.id)}`}>Open project</a>
      </Button>
      <div className="section-label">Saved here · {facts.total}</div>
      <p className="row small">
        {facts.perKind.map(({ kind, count }) => (
          <span key={kind}>
            <span className={`map-shape map-shape-${kind}`} aria-hidden /> {count} {kindNames[kind]}
          </span>
        ))}
      </p>
      {facts.decisions.length > 0 && (
        <section>
          <div className="section-label">Latest decisions</div>
          <ul className="map-card-list">
            {facts.decisions.map((memory) => (
              <li key={memory.id}>
                <button className="map-card-row" onClick={() => onFly(memory.id)}>
                  <span>{memory.text}</span>
                  <span className="small faint">
                    {shortDate(memory.recordedAt, clock)} · {memory.source.title}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
      <dl className="map-card-facts small">
        <dt>Sources</dt>
        <dd>{countPhrase(facts.sources, 'source')}</dd>
        <dt>People</dt>
        <dd>{facts.people}</dd>
        {project.next && (
          <>
            <dt>Next</dt>
            <dd>{project.next}</dd>
          </>
        )}
        {project.lastActivityAt && (
          <>
            <dt>Updated</dt>
            <dd>{relativeDay(project.lastActivityAt, clock)}</dd>
          </>
        )}
        <dt>To check</dt>
        <dd>
          <a href="#/check">{countPhrase(project.counts.toCheck, 'thing')} waiting</a>
        </dd>
      </dl>
    </Shell>
  );
}

function AreaCard({ node, onClose, onSelect, onArea }: CardProps) {
  const { areas } = useCortelData();
  const area = areas.find((a) => a.slug === node.area);
  if (!area) return null;
  const projects = node.adj.filter((n) => n.kind === 'project');
  return (
    <Shell label={area.name} onClose={onClose} tags={<AreaTag area={area} />}>
      <h3 className="map-card-title">{area.name}</h3>
      {area.description && <p className="small">{area.description}</p>}
      <dl className="map-card-facts small">
        <dt>Saved</dt>
        <dd>{countPhrase(area.counts.memories, 'thing')}</dd>
        <dt>Projects</dt>
        <dd>
          {projects.length === 0
            ? 'None'
            : projects.map((p, i) => (
                <span key={p.id}>
                  {i > 0 && ', '}
                  <a href={`#/project/${encodeURIComponent(p.project ?? '')}`} onClick={(e) => (e.preventDefault(), onSelect(p))}>
                    {p.label}
                  </a>
                </span>
              ))}
        </dd>
      </dl>
      <Button variant="outline" size="xs" onClick={() => onArea(area.slug)}>
        Show only {area.name}
      </Button>
    </Shell>
  );
}

function AppCard({ node, onClose }: CardProps) {
  const { groups } = useCortelData();
  const { home: { keepAll } } = useSlice('maps');
  const app = node.app ?? 'file';
  const catalogued = appOf(app);
  const group = node.group ? groups.find((g) => g.id === node.group) : undefined;
  const saved = node.adj.filter((n) => n.kind === 'memory').length;
  return (
    <Shell label={node.label} onClose={onClose} tags={<AppIcon app={app} />}>
      <h3 className="map-card-title">{node.label}</h3>
      <p className="small">{node.note ?? `${countPhrase(saved, 'thing')} saved from ${catalogued.name}.`}</p>
      <div className="row">
        {group && group.left.length > 0 ? (
          <>
            <Button size="xs" onClick={() => void keepAll(group.id)}>
              Keep all {group.left.length}
            </Button>
            <Button asChild variant="outline" size="xs">
              <a href="#/check">Look through</a>
            </Button>
          </>
        ) : (
          catalogued.kind !== 'self' && (
            <Button asChild variant="outline" size="xs">
              <a href={catalogued.kind === 'ai' ? `#/settings/tools/${encodeURIComponent(app)}` : '#/settings/apps'}>Settings</a>
            </Button>
          )
        )}
      </div>
    </Shell>
  );
}
