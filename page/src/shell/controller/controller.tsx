// The app controller: the shared state and the actions of the signed-in main window for one
// cortel. The cortel provider makes one from the loaded data and starts it over (a new one) when
// the data is loaded again; every view reads it through `useCortel`.
import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import type { ApiClient } from '../../api/client';
import type { ConnectOpener } from '../../features/apps/connect';
import { useAppHost, type AppHost } from '../host';
import type { CortelData } from '../loader';
import { askActions } from './ask';
import { connectionActions } from './connections';
import { cortelActions } from './cortels';
import { projectActions } from './projects';
import { recordingActions } from './recordings';
import { savingActions } from './saving';
import { signOutActions } from './sign-out';
import { uploadActions } from './uploads';
import { makeStore } from './store';
import { toCheckActions, toCheckCount } from './to-check';
import { freshThread } from './thread';
import { type ControllerState, type Ctx, idleRec } from './types';

/** A window wider than this shows the chat beside the view. */
export const WIDE_QUERY = '(min-width: 961px)';

export function isWide(): boolean {
  return window.matchMedia?.(WIDE_QUERY).matches ?? false;
}

/** Whether the chat starts open: on a wide window, unless the address says "chat=0". */
function chatAtStart(): boolean {
  return isWide() && new URLSearchParams(window.location.search).get('chat') !== '0';
}

function initialState(data: CortelData, chatOpen: boolean): ControllerState {
  return {
    ...data,
    leaving: [],
    fixing: null,
    kept: data.today.stats.keptToday,
    saved: [],
    chat: [],
    chatOpen,
    addOpen: false,
    panelOpen: false,
    prefill: null,
    arrivals: [],
    liveNotes: {},
    rec: idleRec,
    imports: [],
    unfinished: [],
    thread: data.session.flags.chat_shell ? freshThread() : null,
    chatsVersion: 0,
    asking: false,
  };
}

export interface ControllerSetup {
  client: ApiClient;
  data: CortelData;
  host: AppHost;
  reload: (data: CortelData) => void;
  opener?: ConnectOpener;
  chatOpen: boolean;
}

/** Makes the controller's state and actions; nothing runs until `start`. */
export function makeController({ client, data, host, reload, opener, chatOpen }: ControllerSetup) {
  const store = makeStore(initialState(data, chatOpen));
  let chatId = 0;
  const ctx: Ctx = {
    store,
    client,
    host,
    reload,
    ...(opener ? { opener } : {}),
    controls: { current: null },
    life: new AbortController(),
    nextChatId: () => ++chatId,
  };
  /** A setter in React's manner: a new value, or a function of the current one. */
  function setter<K extends keyof ControllerState>(key: K) {
    type Value = ControllerState[K];
    return (value: Value | ((current: Value) => Value)): void =>
      store.set((state) => {
        const next = typeof value === 'function' ? (value as (current: Value) => Value)(state[key]) : value;
        return { [key]: next } as Pick<ControllerState, K>;
      });
  }

  const toCheck = toCheckActions(ctx);
  const uploads = uploadActions(ctx);
  const connections = connectionActions(ctx);
  const actions = {
    ...toCheck,
    ...askActions(ctx),
    ...savingActions(ctx),
    ...uploads,
    ...connections,
    ...projectActions(ctx),
    ...recordingActions(ctx),
    ...cortelActions(ctx),
    ...signOutActions(ctx),
    setFixing: setter('fixing'),
    setChatOpen: setter('chatOpen'),
    setAddOpen: setter('addOpen'),
    setPanelOpen: setter('panelOpen'),
    setPrefill: setter('prefill'),
    setRec: setter('rec'),
  };

  let told = false;

  /** Starts what the controller does on its own while it lives; gives the function that stops it. */
  function start(): () => void {
    ctx.life = new AbortController();
    if (!told) {
      told = true;
      uploads.readUnfinished();
    }
    void connections.followSyncing();
    const reread = () => void toCheck.readToCheck();
    window.addEventListener('focus', reread);
    return () => {
      window.removeEventListener('focus', reread);
      ctx.life.abort();
    };
  }

  /** What views see: the state, what follows from it, and the actions. */
  function view(state: ControllerState) {
    return {
      ...state,
      client,
      clock: { now: state.session.now, timeZone: state.session.timeZone },
      company: state.session.cortel.kind === 'company',
      toCheckCount: toCheckCount(state),
      recordingControls: ctx.controls,
      ...actions,
    };
  }

  return { store, start, view };
}

export type AppControllerValue = ReturnType<ReturnType<typeof makeController>['view']>;

const CortelContext = createContext<AppControllerValue | null>(null);

/** The app controller of the nearest cortel provider. */
export function useCortel(): AppControllerValue {
  const controller = useContext(CortelContext);
  if (!controller) throw new Error('useCortel needs a CortelProvider');
  return controller;
}

interface AppControllerProps {
  client: ApiClient;
  data: CortelData;
  reload: (data: CortelData) => void;
  opener?: ConnectOpener;
  children: ReactNode;
}

export function AppController({ client, data, reload, opener, children }: AppControllerProps) {
  const host = useAppHost();
  const [controller] = useState(() => makeController({ client, data, host, reload, opener, chatOpen: chatAtStart() }));
  useEffect(() => controller.start(), [controller]);
  const state = useSyncExternalStore(controller.store.subscribe, controller.store.get);
  const value = useMemo(() => controller.view(state), [controller, state]);
  return <CortelContext.Provider value={value}>{children}</CortelContext.Provider>;
}
