// The middle of the shell: the chat with its bar (or its start screens), All chats, or Search.
import { useEffect, useState } from 'react';
import { EmptyState } from '../../kit/empty';
import { Pip } from '../../kit/figures/pip';
import type { Mood } from '../../kit/figures/pose';
import { longWeekdayDate, relativeDay } from '../../kit/format';
import { Icon } from '../../kit/icons';
import { RecordingDot } from '../../kit/recording-dot';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import { Menu, MenuContent, MenuItem, MenuTrigger } from '../../kit/ui/menu';
import { AskBox } from '../../domain/ask-box/AskBox';
import { ChatRows } from '../../domain/chat-rows/ChatRows';
import { useCortelData, useSlice } from '../../controller/controller';
import { readAloudPlayer } from '../../domain/read-aloud';
import { AllChats } from './AllChats';
import { useShell } from './context';
import { FailureCard } from './FailureCard';
import { activeTitle } from './model';
import { ScopeMenu, useScopeName } from './ScopeMenu';
import { SearchView } from './SearchView';
import { ProjectMark } from './ProjectMark';

const DESKTOP_APP_HREF = 'https://quillon.app/download';
const PROJECT_START_ITEMS = 4;

/** Pip waves at the first start screen of this page, and stays idle after that. */
let waved = false;

function PlanButton() {
  const { shell } = useShell();
  const { session } = useCortelData();
  const paid = session.flags.paid_plans;
  return (
    <Button variant="ghost" size="xs" title={paid ? 'See the plans' : 'Your plan and early access'} onClick={() => shell.openSettings('plan')}>
      {paid ? 'Upgrade' : 'Your plan'}
    </Button>
  );
}

function BarActions() {
  const { shell, state, surface } = useShell();
  const { session } = useCortelData();
  const { rec, setRec } = useSlice('chat-shell').recording;
  const { panel } = state;
  const togglePanel = () => {
    if (panel.open) shell.setPanel({ open: false });
    else if (panel.items.length > 0) shell.setPanel({ open: true });
    else shell.openArtifact({ kind: 'cortel', view: null, focus: null });
  };
  return (
    <div className="cs-actions">
      {rec.phase === 'on' && (
        <span className="rec-live" title="Recording">
          <RecordingDot />
          Recording
        </span>
      )}
      <Button
        variant="ghost"
        size="icon-sm"
        aria-label="Record meeting"
        title="Record meeting"
        onClick={() => setRec((now) => (now.phase === 'idle' ? { ...now, phase: 'asking' } : now))}
      >
        <Icon name="rec" size="sm" />
      </Button>
      <Button variant="ghost" size="icon-sm" aria-label="Cortel panel" title={panel.open ? 'Hide the panel' : 'Open the panel'} aria-pressed={panel.open} onClick={togglePanel}>
        <Icon name="map" size="sm" />
      </Button>
      {surface === 'web' && (
        <Button variant="ghost" size="xs" asChild>
          <a href={DESKTOP_APP_HREF}>Get the desktop app</a>
        </Button>
      )}
      <PlanButton />
      <Menu>
        <MenuTrigger asChild>
          <Button variant="ghost" size="icon-sm" aria-label="More">
            <Icon name="more" size="sm" />
          </Button>
        </MenuTrigger>
        <MenuContent align="end">
          <MenuItem onSelect={() => shell.openSettings('plan')}>{session.flags.paid_plans ? 'Upgrade' : 'Your plan'}</MenuItem>
          {surface === 'web' && (
            <MenuItem asChild>
              <a href={DESKTOP_APP_HREF}>Get the desktop app</a>
            </MenuItem>
          )}
        </MenuContent>
      </Menu>
    </div>
  );
}

function StartLine({ title, note, onClick }: { title: string; note: string; onClick: () => void }) {
  return (
    <li>
      <button type="button" className="cs-start-line" onClick={onClick}>
        <span>{title}</span>
        <span className="tiny muted">{note}</span>
      </button>
    </li>
  );
}

function StartScreen() {
  const { shell } = useShell();
  const { today, clock, toCheckCount } = useCortelData();
  const [mood] = useState<Mood>(() => {
    const first = !waved;
    waved = true;
    return first ? 'wave' : 'idle';
  });
  const coming = today.comingUp[0];
  const pickUp = today.pickUp[0];
  return (
    <div className="cs-start">
      <p className="tiny muted">{longWeekdayDate(clock.now, clock)}</p>
      <h1 className="cs-greeting">{today.greeting}</h1>
      <Pip size={40} mood={mood} />
      <AskBox id="box" autoFocus />
      <ScopeMenu lead="In: " />
      <ul className="cs-start-lines">
        {toCheckCount > 0 && <StartLine title={`${toCheckCount} to check`} note="Needs you" onClick={() => shell.openArtifact({ kind: 'check' })} />}
        {coming ? (
          <StartLine
            title={coming.text}
            note={`Coming up ${coming.dueLabel}`}
            onClick={() => {
              if (coming.memoryId) shell.openArtifact({ kind: 'note', id: coming.memoryId });
              else if (coming.project) shell.openArtifact({ kind: 'project', id: coming.project.id });
              else void shell.ask('What’s coming up?');
            }}
          />
        ) : (
          pickUp && (
            <StartLine
              title={pickUp.title}
              note="Pick up where you left off"
              onClick={() => {
                if (pickUp.sourceId) shell.openArtifact({ kind: 'doc', id: pickUp.sourceId });
                else if (pickUp.project) shell.openArtifact({ kind: 'project', id: pickUp.project.id });
                else void shell.ask(pickUp.title);
              }}
            />
          )
        )}
        {['What did I decide this week?', 'What changed this week?'].map((question) => (
          <StartLine key={question} title={question} note="Ask" onClick={() => void shell.ask(question)} />
        ))}
      </ul>
    </div>
  );
}

function ProjectStart({ projectId }: { projectId: string }) {
  const { shell, recents } = useShell();
  const { projects, memories, clock } = useCortelData();
  const project = projects.find((candidate) => candidate.id === projectId);
  if (!project) return null;
  const newest = memories
    .filter((memory) => memory.project?.id === projectId && memory.state === 'active')
    .sort((a, b) => b.recordedAt.localeCompare(a.recordedAt))
    .slice(0, PROJECT_START_ITEMS);
  const question = `What’s the latest on ${project.name}?`;
  return (
    <div className="cs-start">
      <div className="cs-project-head">
        <ProjectMark project={project} size="lg" />
        <h1>{project.name}</h1>
      </div>
      <p className="small muted">{project.status || project.summary}</p>
      {project.next && <p className="small">Next: {project.next}</p>}
      <AskBox id="box" autoFocus placeholder={`Ask about ${project.name}`} />
      <ul className="cs-start-lines">
        {newest.map((memory) => (
          <StartLine key={memory.id} title={memory.text} note={relativeDay(memory.recordedAt, clock)} onClick={() => shell.openArtifact({ kind: 'note', id: memory.id })} />
        ))}
        <StartLine title={question} note="Ask" onClick={() => void shell.ask(question)} />
      </ul>
      {recents.chats?.length === 0 && <EmptyState size="sm" title="No chats in this project yet" line="Ask above to start one." />}
    </div>
  );
}

function Conversation() {
  const { shell, state } = useShell();
  const { client } = useCortelData();
  const { ask: { chat } } = useSlice('chat-shell');
  const name = useScopeName();
  const [player] = useState(() => readAloudPlayer(client));
  useEffect(() => () => void player.stop(), [player]);
  const { opening } = state;
  if (opening?.status === 'loading') return <p className="cs-opening small muted">Opening the chat…</p>;
  if (opening?.status === 'deleted') {
    return (
      <EmptyState
        mood="look"
        title="This chat was deleted"
        line="Start a new one to ask again."
        action={
          <Button variant="outline" size="sm" onClick={() => shell.newChat()}>
            New chat
          </Button>
        }
      />
    );
  }
  if (opening?.status === 'failed') {
    return <FailureCard what="this chat" error={opening.error} retry={() => void shell.openConversation(opening.id, true)} />;
  }
  if (chat.length === 0) {
    return state.scope.kind === 'project' ? <ProjectStart projectId={state.scope.projectId} /> : <StartScreen />;
  }
  const readAloud = (askId: string) =>
    void player.read(askId).catch((error: unknown) => toast.error(error instanceof Error ? error.message : 'Couldn’t read the answer aloud.'));
  return (
    <div className="cs-conversation">
      <ChatRows readAloud={readAloud} />
      <AskBox id="box" autoFocus placeholder={state.scope.kind === 'project' ? `Ask about ${name}` : undefined} />
    </div>
  );
}

function ChatCentre() {
  const { state, recents } = useShell();
  const { ask: { thread, chat } } = useSlice('chat-shell');
  const firstQuestion = chat.find((entry) => entry.k === 'q')?.text ?? null;
  const title = activeTitle(state, thread, recents.chats, firstQuestion) ?? 'New chat';
  return (
    <div className="cs-chat">
      <header className="cs-bar">
        <h1 className="cs-title">{title}</h1>
        <ScopeMenu />
        <span className="header-space" />
        <BarActions />
      </header>
      <Conversation />
    </div>
  );
}

export function Middle() {
  const { state } = useShell();
  if (state.centre === 'chats') return <AllChats />;
  if (state.centre === 'search') return <SearchView />;
  return <ChatCentre />;
}

