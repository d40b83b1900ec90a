// The chat-first shell of the signed-in window (when the session's `chat_shell` flag is on): a
// sidebar of destinations, projects and recent chats, the conversation in the middle, and a
// panel in which the cortel's pages open as tabs beside it.
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type CSSProperties, type ReactNode } from 'react';
import { focusAskBox } from '../../domain/ask-box/focus';
import { useMedia } from '../../kit/media';
import { play } from '../../kit/sounds';
import { useCortelData, useSlice } from '../../controller/controller';
import { useAppHost } from '../../bridge/host';
import { useQuickKeys } from '../../kit/quick-keys';
import { useTrayCommands } from '../../domain/tray';
import { dropFragment, fragmentAction } from './address';
import { RECENTS_LIMIT } from './chats';
import { useChatList } from './chat-list';
import { type ChatShellPanes, ShellContext, type ShellValue } from './context';
import { Middle } from './Middle';
import { activeTitle, makeShell, type Shell } from './model';
import { covers, frameColumns, RAIL_ONLY_PX, RAIL_PX, shareInUse } from './panel';
import { Panel } from './Panel';
import { ProjectSettingsDialog } from './ProjectSettings';
import { Sidebar } from './Sidebar';
import './chat-shell.css';

export interface ChatFirstShellProps {
  productName: string;
  /** Where the page runs: "desktop" in the app, "web" on the site. */
  surface: string;
  panes: ChatShellPanes;
  /** The settings dialog, open or closed at a tab, told to close through the shell's fragment. */
  settings: (place: { open: boolean; tab: string | null; sub: string | null }) => ReactNode;
  /** The sheets every signed-in window holds; the drop target files into the scope's project. */
  sheets: (projectId: string | null) => ReactNode;
}

const narrowQuery = `(max-width: ${RAIL_ONLY_PX}px)`;

/** The width of an element, followed as it changes; 0 until measured. */
function useWidth(element: HTMLElement | null): number {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    if (!element) return;
    setWidth(element.getBoundingClientRect().width);
    const observer = new ResizeObserver(([entry]) => entry && setWidth(entry.contentRect.width));
    observer.observe(element);
    return () => observer.disconnect();
  }, [element]);
  return width;
}

function useShellOperations(): Shell {
  const { client } = useCortelData();
  const { ask } = useSlice('chat-shell');
  const latest = useRef(ask);
  latest.current = ask;
  const [shell] = useState(() =>
    makeShell(client, {
      thread: () => latest.current.thread,
      freshChat: (projectId) => latest.current.freshChat(projectId),
      showOpening: (id) => latest.current.showOpening(id),
      openChat: (conversation, messages) => latest.current.openChat(conversation, messages),
      chatsChanged: () => latest.current.chatsChanged(),
      setPrefill: (text) => latest.current.setPrefill(text),
      ask: (question) => latest.current.ask(question),
    }),
  );
  return shell;
}

export function ChatFirstShell({ productName, surface, panes, settings, sheets }: ChatFirstShellProps) {
  const { projects, client } = useCortelData();
  const {
    ask: { thread, chat, chatsVersion, setPanelOpen },
    add: { setAddOpen },
    recording: { rec, setRec, recordingControls },
  } = useSlice('chat-shell');
  if (!thread) throw new Error('The chat-first shell needs the chat_shell flag on in the cortel store');
  const host = useAppHost();
  const shell = useShellOperations();
  const state = useSyncExternalStore(shell.store.subscribe, shell.store.get);
  const scopeProject = state.scope.kind === 'project' ? state.scope.projectId : null;
  const recents = useChatList(client, { limit: RECENTS_LIMIT, ...(scopeProject ? { projectId: scopeProject } : {}) }, chatsVersion, 'the recent chats');
  const rail = useMedia(narrowQuery);
  const [frame, setFrame] = useState<HTMLDivElement | null>(null);

  // What belonged to a project the cortel no longer has goes with it.
  useEffect(() => {
    shell.projectsChanged(new Set(projects.map((project) => project.id)));
  }, [shell, projects, state.scope, state.projectSettings, state.panel.items]);

  // The shell keeps no routes: a fragment is acted on and removed.
  useEffect(() => {
    const act = () => {
      const action = fragmentAction(window.location.hash);
      if (action.kind === 'none') return;
      dropFragment();
      switch (action.kind) {
        case 'closeSettings':
          shell.closeSettings();
          return;
        case 'open':
          shell.openArtifact(action.item);
          return;
        case 'settings':
          shell.openSettings(action.tab, action.sub);
          return;
        case 'ask':
          if (action.question !== '') void shell.ask(action.question);
          return;
        case 'unknown':
          console.warn(`The chat-first shell has no panel for ${action.fragment}`);
      }
    };
    act();
    window.addEventListener('hashchange', act);
    return () => window.removeEventListener('hashchange', act);
  }, [shell]);

  const settingsOpen = state.settings.open;
  const wasOpen = useRef(settingsOpen);
  useEffect(() => {
    if (settingsOpen !== wasOpen.current) play(settingsOpen ? 'open' : 'close');
    wasOpen.current = settingsOpen;
  }, [settingsOpen]);

  const firstQuestion = chat.find((entry) => entry.k === 'q')?.text ?? null;
  const title = activeTitle(state, thread, recents.chats, firstQuestion);
  useEffect(() => {
    document.title = title ? `${title} · ${productName}` : productName;
  }, [title, productName]);

  useQuickKeys(
    () => {
      if (shell.store.get().settings.open) {
        setPanelOpen((open) => !open);
        return;
      }
      if (document.querySelector('[role="dialog"], [role="alertdialog"]')) return;
      shell.newChat();
      focusAskBox();
    },
    { panel: () => setPanelOpen(true), add: () => setAddOpen(true) },
  );
  useTrayCommands(host.onCommand, {
    rec,
    setRec,
    setPanelOpen,
    controls: recordingControls,
  });

  const frameWidth = useWidth(frame);
  const sidebarPx = rail || state.sidebar.collapsed ? RAIL_PX : state.sidebar.width;
  const beside = frameWidth > 0 ? Math.max(frameWidth - sidebarPx, 0) : 0;
  const covering = state.panel.open && covers(beside, state.panel.full);
  const value: ShellValue = { shell, state, recents, panes, surface, railOnly: rail, covering };
  const style = {
    '--cs-sidebar': `${sidebarPx}px`,
    '--cs-share': shareInUse(state.panel.split, beside),
    gridTemplateColumns: `${sidebarPx}px ${frameColumns(state.panel, beside)}`,
  } as CSSProperties;

  return (
    <ShellContext.Provider value={value}>
      <div
        ref={setFrame}
        className="cs-frame"
        data-view="Chat"
        data-panel={state.panel.open ? (covering ? 'full' : 'open') : 'closed'}
        data-sidebar={rail || state.sidebar.collapsed ? 'rail' : 'open'}
        style={style}
      >
        <Sidebar />
        <main className="cs-middle" aria-hidden={covering || undefined} inert={covering || undefined}>
          <Middle />
        </main>
        {state.panel.open && <Panel width={beside} covering={covering} />}
      </div>
      {settings(state.settings)}
      {state.projectSettings !== null && <ProjectSettingsDialog key={state.projectSettings} id={state.projectSettings} />}
      {sheets(scopeProject)}
    </ShellContext.Provider>
  );
}

