// The shell's left side: the full sidebar (cortel, actions, destinations, projects, recents,
// account) or, collapsed or on a narrow window, the rail of icon buttons.
import { useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from 'react';
import type { Project } from '../../api/records';
import { focusAskBox } from '../../domain/ask-box/focus';
import { Icon, type IconName } from '../../kit/icons';
import { Avatar } from '../../kit/people';
import { Mark } from '../../kit/mark';
import { Menu, MenuContent, MenuItem, MenuLabel, MenuSeparator, MenuTrigger, Tooltip, TooltipContent, TooltipTrigger } from '../../kit/ui/menu';
import { cx } from '../../kit/ui/cx';
import { AccountMenu } from '../../domain/account/account-menu';
import { useCortelData, useSlice } from '../../controller/controller';
import { useAppHost, useDesktopSettings } from '../../bridge/host';
import { NewCortelDialog } from '../../domain/account/new-cortel';
import { ChatRowMenu } from './ChatDialogs';
import { useShell } from './context';
import { FailureCard } from './FailureCard';
import { activeChatId, everything } from './model';
import { clamp, type PanelItem, sameItem, SIDEBAR_MAX, SIDEBAR_MIN } from './panel';
import { newChatHint } from './hint';
import { ProjectMark } from './ProjectMark';
import { RowMenu } from './RowMenu';

const SIDEBAR_PROJECTS = 6;
const SIDEBAR_RECENTS = 5;

function useNewChatHint(): string {
  const host = useAppHost();
  const settings = useDesktopSettings();
  return newChatHint(host.settings ? (settings?.talkKey ?? null) : null);
}

/** Whether an item is the panel's active one, for the destinations' current mark. */
function useIsActive(): (item: PanelItem) => boolean {
  const { state } = useShell();
  const active = state.panel.open ? state.panel.items[state.panel.active] : undefined;
  return (item) => active !== undefined && sameItem(active, item);
}

function CortelSwitcher({ iconOnly }: { iconOnly: boolean }) {
  const { session } = useCortelData();
  const [adding, setAdding] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const { cortel } = session;
  const kind = cortel.kind === 'company' ? 'Company cortel' : 'Personal cortel';
  return (
    <>
      <Menu>
        <MenuTrigger asChild>
          <button ref={button} type="button" className={cx('cs-switcher', iconOnly && 'icon-only')} aria-label={`${cortel.name}, ${kind}. Switch cortel`}>
            <Mark size={20} />
            {!iconOnly && (
              <span className="cs-switcher-text">
                <span className="cortel-name">{cortel.name}</span>
                <span className="tiny muted">{kind}</span>
              </span>
            )}
          </button>
        </MenuTrigger>
        <MenuContent align="start" style={{ width: 280 }} className="account-menu">
          <AccountMenu part="cortels" onAddCortel={() => setTimeout(() => setAdding(true))} />
        </MenuContent>
      </Menu>
      <NewCortelDialog open={adding} onOpenChange={setAdding} trigger={button} />
    </>
  );
}

function AccountButton({ iconOnly }: { iconOnly: boolean }) {
  const { session } = useCortelData();
  const { shell } = useShell();
  const person = session.user;
  return (
    <Menu>
      <MenuTrigger asChild>
        <button type="button" className="cs-account" aria-label={`${person.name}: account`}>
          <Avatar person={person} size="sm" />
          {!iconOnly && <span className="cs-account-name">{person.name}</span>}
        </button>
      </MenuTrigger>
      <MenuContent align="start" side="top" style={{ width: 260 }} className="account-menu">
        <MenuLabel className="tiny muted">{person.email}</MenuLabel>
        <MenuSeparator />
        <AccountMenu
          part="account"
          onAddCortel={() => {}}
          onOpenSettings={() => shell.openSettings()}
          onOpenMeetings={() => shell.openArtifact({ kind: 'meetings' })}
        />
      </MenuContent>
    </Menu>
  );
}

/** A sidebar row: an icon or mark, a label and, when given, what follows it. */
function Row({ icon, lead, label, current, onClick, after }: { icon?: IconName; lead?: ReactNode; label: ReactNode; current?: boolean; onClick: () => void; after?: ReactNode }) {
  return (
    <li className={cx('cs-row', current && 'current')}>
      <button type="button" className="cs-row-main" aria-current={current ? 'page' : undefined} onClick={onClick}>
        {icon ? <Icon name={icon} size="sm" /> : lead}
        <span className="cs-row-label">{label}</span>
      </button>
      {after}
    </li>
  );
}

function ProjectRowMenu({ project }: { project: Project }) {
  const { shell } = useShell();
  return (
    <RowMenu name={project.name}>
      <MenuItem onSelect={() => shell.setProjectSettings(project.id)}>
        <Icon name="gear" /> Project settings
      </MenuItem>
      <MenuItem onSelect={() => shell.openArtifact({ kind: 'project', id: project.id })}>
        <Icon name="project" /> Open project
      </MenuItem>
    </RowMenu>
  );
}

function Destinations() {
  const { shell } = useShell();
  const { toCheckCount } = useCortelData();
  const isActive = useIsActive();
  const map: PanelItem = { kind: 'cortel', view: null, focus: null };
  return (
    <ul className="cs-list" aria-label="Pages">
      <Row icon="map" label="Cortel" current={isActive(map)} onClick={() => shell.openArtifact(map)} />
      <Row
        icon="checks"
        label="To check"
        current={isActive({ kind: 'check' })}
        onClick={() => shell.openArtifact({ kind: 'check' })}
        after={toCheckCount > 0 ? <span className="cs-count">{toCheckCount}</span> : undefined}
      />
      <Row icon="calendar" label="Meetings" current={isActive({ kind: 'meetings' })} onClick={() => shell.openArtifact({ kind: 'meetings' })} />
      <Row icon="apps" label="Your apps" current={isActive({ kind: 'apps' })} onClick={() => shell.openArtifact({ kind: 'apps' })} />
    </ul>
  );
}

function Recents() {
  const { shell, state, recents } = useShell();
  const { projects } = useCortelData();
  const { ask: { thread } } = useSlice('chat-shell');
  const active = activeChatId(state, thread);
  const inProject = state.scope.kind === 'project';
  let body: ReactNode;
  if (recents.error !== undefined) {
    body = <FailureCard what="your chats" error={recents.error} retry={recents.retry} />;
  } else if (!recents.chats) {
    body = <p className="tiny muted cs-pad">Loading chats…</p>;
  } else if (recents.chats.length === 0) {
    body = <p className="tiny muted cs-pad">{inProject ? 'No chats in this project yet.' : 'No chats yet.'}</p>;
  } else {
    body = (
      <ul className="cs-list">
        {recents.chats.slice(0, SIDEBAR_RECENTS).map((chat) => {
          const project = chat.project && projects.find((candidate) => candidate.id === chat.project!.id);
          return (
            <Row
              key={chat.id}
              lead={project ? <ProjectMark project={project} /> : <Icon name="ask" size="sm" />}
              label={chat.title}
              current={chat.id === active}
              onClick={() => void shell.openConversation(chat.id)}
              after={<ChatRowMenu chat={chat} />}
            />
          );
        })}
        <Row icon="log" label="All chats" current={state.centre === 'chats'} onClick={() => shell.setCentre('chats')} />
      </ul>
    );
  }
  return (
    <section className="cs-section" aria-label="Recents">
      <h2 className="section-label">Recents</h2>
      {body}
    </section>
  );
}

function Projects() {
  const { shell, state } = useShell();
  const { projects } = useCortelData();
  const scoped = state.scope.kind === 'project' ? state.scope.projectId : null;
  return (
    <section className="cs-section" aria-label="Projects">
      <h2 className="section-label">Projects</h2>
      <ul className="cs-list">
        {projects.slice(0, SIDEBAR_PROJECTS).map((project) => (
          <Row
            key={project.id}
            lead={<ProjectMark project={project} />}
            label={project.name}
            current={project.id === scoped}
            onClick={() => shell.setScope({ kind: 'project', projectId: project.id })}
            after={<ProjectRowMenu project={project} />}
          />
        ))}
        {projects.length > SIDEBAR_PROJECTS && (
          <Row icon="map" label="All projects" onClick={() => shell.openArtifact({ kind: 'cortel', view: null, focus: null })} />
        )}
      </ul>
    </section>
  );
}

/** The handle between sidebar and chat: dragged, or moved by 8 pixels with the arrow keys. */
function ResizeHandle() {
  const { shell, state } = useShell();
  const [dragging, setDragging] = useState<number | null>(null);
  const width = dragging ?? state.sidebar.width;
  const down = (event: PointerEvent<HTMLDivElement>) => {
    event.currentTarget.setPointerCapture(event.pointerId);
    setDragging(state.sidebar.width);
  };
  const move = (event: PointerEvent<HTMLDivElement>) => {
    if (dragging === null) return;
    const frame = event.currentTarget.closest('.cs-frame')?.getBoundingClientRect().left ?? 0;
    const next = clamp(event.clientX - frame, SIDEBAR_MIN, SIDEBAR_MAX);
    setDragging(next);
    shell.setSidebar({ width: next });
  };
  const up = () => {
    if (dragging !== null) shell.setSidebar({ width: dragging });
    setDragging(null);
  };
  const key = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.key === 'ArrowLeft' ? -8 : event.key === 'ArrowRight' ? 8 : 0;
    if (step === 0) return;
    event.preventDefault();
    shell.setSidebar({ width: clamp(state.sidebar.width + step, SIDEBAR_MIN, SIDEBAR_MAX) });
  };
  return (
    <div
      className="cs-sidebar-handle"
      role="separator"
      aria-orientation="vertical"
      aria-label="Sidebar width"
      aria-valuemin={SIDEBAR_MIN}
      aria-valuemax={SIDEBAR_MAX}
      aria-valuenow={Math.round(width)}
      tabIndex={0}
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onPointerCancel={up}
      onKeyDown={key}
    />
  );
}

function FullSidebar() {
  const { shell, state } = useShell();
  const { projects } = useCortelData();
  const hint = useNewChatHint();
  const project = state.scope.kind === 'project' ? projects.find((candidate) => candidate.id === (state.scope as { projectId: string }).projectId) : undefined;
  return (
    <nav className="cs-sidebar" aria-label="Sidebar">
      <div className="cs-top">
        <CortelSwitcher iconOnly={false} />
        <button type="button" className="cs-icon-btn" aria-label="Close sidebar" title="Close sidebar" onClick={() => shell.setSidebar({ collapsed: true })}>
          <Icon name="arrowL" size="sm" />
        </button>
      </div>
      <div className="cs-scroll">
        <ul className="cs-list">
          <Row
            icon="plus"
            label={<span title={hint}>New chat</span>}
            onClick={() => {
              shell.newChat();
              focusAskBox();
            }}
          />
          <Row icon="search" label="Search" current={state.centre === 'search'} onClick={() => shell.setCentre('search')} />
        </ul>
        <Destinations />
        {project && (
          <ul className="cs-list cs-scope">
            <Row icon="arrowL" label="All of your cortel" onClick={() => shell.setScope(everything)} />
            <Row lead={<ProjectMark project={project} size="md" />} label={project.name} current onClick={() => shell.openArtifact({ kind: 'project', id: project.id })} />
          </ul>
        )}
        <Projects />
        <Recents />
      </div>
      <div className="cs-foot">
        <AccountButton iconOnly={false} />
        <button type="button" className="cs-icon-btn" aria-label="Settings" title="Settings" onClick={() => shell.openSettings()}>
          <Icon name="gear" size="sm" />
        </button>
      </div>
      <ResizeHandle />
    </nav>
  );
}

function RailButton({ icon, label, onClick, current }: { icon: IconName; label: string; onClick: () => void; current?: boolean }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <button type="button" className={cx('cs-rail-btn', current && 'current')} aria-label={label} aria-current={current ? 'page' : undefined} onClick={onClick}>
          <Icon name={icon} size="sm" />
        </button>
      </TooltipTrigger>
      <TooltipContent side="right">{label}</TooltipContent>
    </Tooltip>
  );
}

function RailProjects() {
  const { shell } = useShell();
  const { projects } = useCortelData();
  return (
    <Menu>
      <Tooltip>
        <TooltipTrigger asChild>
          <MenuTrigger asChild>
            <button type="button" className="cs-rail-btn" aria-label="Projects">
              <Icon name="project" size="sm" />
            </button>
          </MenuTrigger>
        </TooltipTrigger>
        <TooltipContent side="right">Projects</TooltipContent>
      </Tooltip>
      <MenuContent side="right" align="start">
        {projects.length === 0 && <MenuLabel className="small muted">No projects yet</MenuLabel>}
        {projects.map((project) => (
          <MenuItem key={project.id} onSelect={() => shell.setScope({ kind: 'project', projectId: project.id })}>
            <ProjectMark project={project} /> {project.name}
          </MenuItem>
        ))}
      </MenuContent>
    </Menu>
  );
}

function Rail() {
  const { shell, state, railOnly } = useShell();
  const isActive = useIsActive();
  const hint = useNewChatHint();
  const open = (item: PanelItem) => () => shell.openArtifact(item);
  return (
    <nav className="cs-rail" aria-label="Sidebar">
      <Mark size={22} />
      <CortelSwitcher iconOnly />
      {!railOnly && <RailButton icon="chevR" label="Open sidebar" onClick={() => shell.setSidebar({ collapsed: false })} />}
      <RailButton
        icon="plus"
        label={hint}
        onClick={() => {
          shell.newChat();
          focusAskBox();
        }}
      />
      <RailButton icon="search" label="Search" current={state.centre === 'search'} onClick={() => shell.setCentre('search')} />
      <RailButton icon="log" label="All chats" current={state.centre === 'chats'} onClick={() => shell.setCentre('chats')} />
      <RailButton icon="map" label="Cortel" current={isActive({ kind: 'cortel', view: null, focus: null })} onClick={open({ kind: 'cortel', view: null, focus: null })} />
      <RailButton icon="checks" label="To check" current={isActive({ kind: 'check' })} onClick={open({ kind: 'check' })} />
      <RailButton icon="calendar" label="Meetings" current={isActive({ kind: 'meetings' })} onClick={open({ kind: 'meetings' })} />
      <RailButton icon="apps" label="Your apps" current={isActive({ kind: 'apps' })} onClick={open({ kind: 'apps' })} />
      {railOnly ? <RailProjects /> : <RailButton icon="project" label="Projects" onClick={() => shell.setSidebar({ collapsed: false })} />}
      <span className="cs-rail-space" />
      <RailButton icon="gear" label="Settings" onClick={() => shell.openSettings()} />
      <AccountButton iconOnly />
    </nav>
  );
}

export function Sidebar() {
  const { state, railOnly } = useShell();
  return railOnly || state.sidebar.collapsed ? <Rail /> : <FullSidebar />;
}
