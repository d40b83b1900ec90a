// Home: the cortel's day at a glance. The date and greeting, three tiles (what needs the person,
// this week's use, the cortel by kind), then what waits in To check, the projects, what changed,
// where to pick up and what is coming up.
import type { ReactNode } from 'react';
import type { ChangeEntry, Meeting } from '../../api/records';
import { AppIcon } from '../../domain/apps/apps';
import { countPhrase, longWeekdayDate, number, relativeDay, withoutPrefix } from '../../kit/format';
import { linkHref } from '../../kit/links';
import { AreaDot } from '../../kit/people';
import { Button } from '../../kit/ui/button';
import { Tag } from '../../kit/ui/toggle';
import { cx } from '../../kit/ui/cx';
import { useCortelData, useSlice } from '../../controller/controller';
import { CountBadge, ShortRow } from '../../domain/to-check/compact';
import { checkRows } from '../../domain/to-check/rows';
import { changeTime, dayGroup, dueTag, kindCounts, projectOrder, usedBySentence, usedThisWeek, withoutDueDate } from './day';
import { FullRow } from './FullRows';
import { GetStarted } from './GetStarted';
import { SeeAll } from './SeeAll';
import type { HomeSlots } from './slots';
import './home.css';

export interface HomeProps {
  onboardingHref: string;
  /** A link back, such as "Map" when home is shown as the list. */
  back?: { label: string; href: string };
  /** Home sits under the cortel card (narrow windows): the ledger is "By kind". */
  mapCard?: boolean;
  slots?: HomeSlots;
}

const LEAD_ROWS = 4;

export function Home({ onboardingHref, back, mapCard = false, slots = {} }: HomeProps) {
  const { today, clock, session, memories } = useCortelData();
  const {
    add: { setAddOpen },
  } = useSlice('home');
  const hasMemories = memories.length > 0 || today.stats.memories > 0;
  const sideItems = today.pickUp.length + Math.max(0, today.comingUp.length - 1);
  return (
    <section className="page home" data-view="Home">
      {back && (
        <a className="back-link small" href={back.href}>
          {back.label}
        </a>
      )}
      <header className="home-head row">
        <div>
          <div className="small muted">{longWeekdayDate(clock.now, clock)}</div>
          <h1>{today.greeting}</h1>
        </div>
        <Button variant="outline" size="sm" onClick={() => setAddOpen(true)}>
          Add to your cortel
        </Button>
      </header>
      {session.flags.agent_onboarding && slots.onboarding}
      {slots.reading}
      {hasMemories ? (
        <div className="tiles">
          <NeedsYou />
          <ThisWeek />
          <Ledger mapCard={mapCard} />
        </div>
      ) : (
        !session.flags.agent_onboarding && <GetStarted onboardingHref={onboardingHref} />
      )}
      <div className={cx('home-grid', sideItems > 0 && 'two')}>
        <div className="home-main">
          <LeadRows />
          <Projects />
          <WhatChanged />
        </div>
        {sideItems > 0 && (
          <aside className="home-side">
            <PickUp />
            <ComingUp />
          </aside>
        )}
      </div>
    </section>
  );
}

function Tile({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="card tile">
      <div className="section-label">{title}</div>
      {children}
    </div>
  );
}

function NeedsYou() {
  const { toCheckCount, projects, today, clock } = useCortelData();
  const risky = projectOrder(projects).filter((project) => project.health === 'risk');
  const [firstRisk] = risky;
  const [coming] = today.comingUp;
  return (
    <Tile title="Needs you">
      <div className="tile-lead">
        {toCheckCount > 0 ? (
          <>
            <b>{toCheckCount}</b> to check
          </>
        ) : firstRisk || coming ? (
          'Nothing to check'
        ) : (
          'Nothing needs you today'
        )}
      </div>
      {firstRisk && (
        <p className="small">
          <Tag variant="red">{firstRisk.status || 'At risk'}</Tag> <a href={`#/project/${encodeURIComponent(firstRisk.id)}`}>{firstRisk.name}</a>
          {risky.length > 1 && ` and ${risky.length - 1} more`}
        </p>
      )}
      {coming && (
        <p className="small">
          <Tag>{dueTag(coming.dueLabel)}</Tag>{' '}
          {coming.project ? (
            <a href={`#/project/${encodeURIComponent(coming.project.id)}`}>{withoutDueDate(coming, clock)}</a>
          ) : (
            withoutDueDate(coming, clock)
          )}
        </p>
      )}
      {toCheckCount > 0 && (
        <Button asChild size="sm">
          <a href="#/check">Review</a>
        </Button>
      )}
    </Tile>
  );
}

function Stat({ value, label }: { value: number; label: string }) {
  return (
    <div className={cx('stat', value === 0 && 'faint')}>
      <b>{number(value)}</b> <span className="small">{label}</span>
    </div>
  );
}

function ThisWeek() {
  const { today, connections, clock } = useCortelData();
  const { stats } = today;
  const used = usedThisWeek(connections, clock);
  return (
    <Tile title="This week">
      <Stat value={stats.grewToday} label="New today" />
      <Stat value={stats.savesWeek} label="Saved by your AI tools" />
      <Stat value={stats.readsWeek} label="Read by your AI tools" />
      {used.length > 0 ? (
        <p className="small row used-by">
          {used.map((connection) => (
            <AppIcon key={connection.app} app={connection.app} size="sm" />
          ))}
          {usedBySentence(used)}
        </p>
      ) : connections.some((connection) => connection.status === 'ok') ? (
        <p className="small muted">Your AI tools haven’t used it this week.</p>
      ) : (
        <p className="small muted">
          No AI tools connected yet. <a href="#/settings/tools">Connect one</a>
        </p>
      )}
    </Tile>
  );
}

function Ledger({ mapCard }: { mapCard: boolean }) {
  const { memories, today } = useCortelData();
  const counts = (
    <ul className="ledger">
      {kindCounts(memories).map(({ kind, count, label }) => (
        <li key={kind} className={cx(count === 0 && 'faint')}>
          <b>{number(count)}</b> {label}
        </li>
      ))}
    </ul>
  );
  return (
    <Tile title={mapCard ? 'By kind' : 'Your cortel'}>
      {mapCard ? (
        counts
      ) : (
        <a className="ledger-link" href="#/map" title="Open the Map">
          {counts}
          <span className="small">Open the Map</span>
        </a>
      )}
      {today.stats.health > 0 && (
        <a className="small" href="#/settings/updates">
          {countPhrase(today.stats.health, 'thing')} to tidy
        </a>
      )}
    </Tile>
  );
}

function LeadRows() {
  const data = useCortelData();
  const rows = checkRows(data, null);
  if (rows.length === 0) return null;
  const [first, ...rest] = rows;
  return (
    <section className="home-section">
      <h2 className="row">
        To check <CountBadge />
      </h2>
      <ul className="check-rows full">{first && <FullRow row={first} />}</ul>
      <ul className="check-rows">
        {rest.slice(0, LEAD_ROWS - 1).map((row) => (
          <ShortRow key={row.id} row={row} />
        ))}
      </ul>
      {rows.length > LEAD_ROWS && (
        <Button asChild variant="link" size="xs">
          <a href="#/check">See all {data.toCheckCount}</a>
        </Button>
      )}
    </section>
  );
}

function Projects() {
  const { projects, clock } = useCortelData();
  if (projects.length === 0) return null;
  return (
    <section className="home-section">
      <h2>
        Projects <span className="faint">{projects.length}</span>
      </h2>
      <SeeAll
        items={projectOrder(projects)}
        row={(project) => (
          <li key={project.id}>
            <a className="lrow project-row" href={`#/project/${encodeURIComponent(project.id)}`}>
              <AreaDot area={project.area} />
              <b>{project.name}</b>
              {project.status && <Tag variant={project.health === 'risk' ? 'red' : 'default'}>{project.status}</Tag>}
              {project.next && <span className="small muted">Next: {project.next}</span>}
              {project.progress > 0 && (
                <span className="small progress">
                  <span className="bar">
                    <span style={{ width: `${project.progress}%` }} />
                  </span>
                  {project.progress}% done
                </span>
              )}
              <span className="small faint">
                {project.lastActivityAt ? `Updated ${relativeDay(project.lastActivityAt, clock)}` : '—'}
              </span>
              {project.counts.toCheck > 0 && <span className="small">{project.counts.toCheck} to check</span>}
            </a>
          </li>
        )}
      />
    </section>
  );
}

type Changed =
  | { k: 'saved'; key: string; text: string; voice: boolean; href: string }
  | { k: 'meeting'; key: string; meeting: Meeting }
  | { k: 'change'; key: string; change: ChangeEntry };

function WhatChanged() {
  const { today, clock } = useCortelData();
  const { add: { saved }, recording: { liveNotes } } = useSlice('home');
  const changes = [...today.changes].sort((a, b) => Date.parse(b.at) - Date.parse(a.at));
  const items: Changed[] = [
    ...saved.map((note) => ({
      k: 'saved' as const,
      key: `saved-${note.memory.id}`,
      text: note.memory.text,
      voice: note.voice,
      href: `#/note/${encodeURIComponent(note.memory.id)}`,
    })),
    ...Object.values(liveNotes).map((meeting) => ({ k: 'meeting' as const, key: `meeting-${meeting.recordingId}`, meeting })),
    ...changes.map((change, at) => ({ k: 'change' as const, key: `change-${at}`, change })),
  ];
  if (items.length === 0) return null;
  const groupOf = (item: Changed) => (item.k === 'change' ? dayGroup(item.change.at, clock) : 'Today');
  return (
    <section className="home-section">
      <h2>What changed</h2>
      <SeeAll
        items={items}
        row={(item, index) => {
          const group = groupOf(item);
          const heading = index === 0 || groupOf(items[index - 1]!) !== group;
          return (
            <li key={item.key}>
              {heading && <div className="section-label day-group">{group}</div>}
              <ChangedRow item={item} />
            </li>
          );
        }}
      />
    </section>
  );
}

function ChangedRow({ item }: { item: Changed }) {
  const { clock } = useCortelData();
  if (item.k === 'saved') {
    return (
      <a className="lrow" href={item.href}>
        <AppIcon app="app" size="sm" />
        <span>{item.text}</span>
        <span className="small faint">Just now · you said{item.voice ? ', by voice' : ''}</span>
      </a>
    );
  }
  if (item.k === 'meeting') {
    return (
      <a className="lrow" href={`#/meeting/${encodeURIComponent(item.meeting.recordingId)}`}>
        <AppIcon app="rec" size="sm" />
        <span>Meeting note ready: {item.meeting.title}</span>
        <span className="small faint">Just now · from your recording</span>
      </a>
    );
  }
  const { change } = item;
  return (
    <a className="lrow" href={linkHref(change.link)}>
      <AppIcon app={change.app} size="sm" />
      <span>{change.text}</span>
      <span className="small faint">
        {changeTime(change.at, clock)} · {withoutPrefix(change.when)}
      </span>
    </a>
  );
}

function PickUp() {
  const { today } = useCortelData();
  if (today.pickUp.length === 0) return null;
  return (
    <section className="home-section">
      <h2>Pick up where you left off</h2>
      <SeeAll
        items={today.pickUp}
        row={(entry) => {
          const href = entry.project
            ? `#/project/${encodeURIComponent(entry.project.id)}`
            : entry.sourceId
              ? `#/doc/${encodeURIComponent(entry.sourceId)}`
              : '#/home';
          return (
            <li key={entry.id}>
              <a className="lrow" href={href}>
                <AppIcon app={entry.app} size="sm" />
                <span>
                  <b>{entry.title}</b>
                  <span className="small muted"> {entry.note}</span>
                </span>
                <span className="small faint">{entry.sourceLabel}</span>
              </a>
            </li>
          );
        }}
      />
    </section>
  );
}

function ComingUp() {
  const { today } = useCortelData();
  const later = today.comingUp.slice(1);
  if (later.length === 0) return null;
  return (
    <section className="home-section">
      <h2>Coming up</h2>
      <SeeAll
        items={later}
        row={(entry, index) => (
          <li key={index}>
            {entry.project ? (
              <a className="lrow" href={`#/project/${encodeURIComponent(entry.project.id)}`}>
                <span>{entry.text}</span>
                <span className="small faint">{entry.dueLabel}</span>
              </a>
            ) : (
              <div className="lrow">
                <span>{entry.text}</span>
                <span className="small faint">{entry.dueLabel}</span>
              </div>
            )}
          </li>
        )}
      />
    </section>
  );
}
