// The app controller: the shared state and the actions of the signed-in main window for one
// cortel. The cortel provider makes one from the loaded data and starts it over (a new one) when
// the data is loaded again; every view reads it through `useCortel`. The controller keeps the
// shared store and what every feature leans on (cortels, projects, sign-out); each feature's own
// actions come from its folder, composed by the shell's view table and handed in here.
import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import type { ApiClient } from '../../api/client';
import { useAppHost, type AppHost } from '../host';
import { liveTextHub, type LiveTextHub } from '../../domain/recording/live-hub';
import type { CortelData } from '../loader';
import type { FeatureActions, FeatureViews } from '../views';
import { cortelActions } from './cortels';
import { projectActions } from './projects';
import { signOutActions } from './sign-out';
import { makeStore } from './store';
import { freshThread } from './thread';
import { type ConnectOpener, type ControllerState, type Ctx, idleRec } from './types';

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

/** The actions of the features over the controller, what views see that follows from the
 * state, and what the features do on their own while it lives (`start` gives the function that
 * stops it). */
export interface ActionSets<A, D> {
  actions: A;
  derive: (state: ControllerState) => D;
  start: () => () => void;
}

export interface ControllerSetup<A, D> {
  /** Makes the features' action sets over the controller's context. */
  features: (ctx: Ctx) => ActionSets<A, D>;
  client: ApiClient;
  data: CortelData;
  host: AppHost;
  reload: (data: CortelData) => void;
  opener?: ConnectOpener;
  chatOpen: boolean;
  /** The cortel provider's live-text hub; a controller of its own makes one. */
  hub?: LiveTextHub;
}

/** Makes the controller's state and actions; nothing runs until `start`. */
export function makeController<A extends object, D extends object>({ features, client, data, host, reload, opener, chatOpen, hub: given }: ControllerSetup<A, D>) {
  const store = makeStore(initialState(data, chatOpen));
  const hub = given ?? liveTextHub(client, () => store.get().session.cortel.id);
  let chatId = 0;
  const ctx: Ctx = {
    store,
    client,
    host,
    reload,
    ...(opener ? { opener } : {}),
    controls: { current: null },
    hub,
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

  const sets = features(ctx);
  const actions = {
    ...sets.actions,
    ...projectActions(ctx),
    ...cortelActions(ctx),
    ...signOutActions(ctx),
    setFixing: setter('fixing'),
    setChatOpen: setter('chatOpen'),
    setAddOpen: setter('addOpen'),
    setPanelOpen: setter('panelOpen'),
    setPrefill: setter('prefill'),
    setRec: setter('rec'),
  };

  /** Starts what the controller does on its own while it lives; gives the function that stops it. */
  function start(): () => void {
    ctx.life = new AbortController();
    const stop = sets.start();
    return () => {
      stop();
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
      recordingControls: ctx.controls,
      live: hub.live,
      liveFrame: hub.liveFrame,
      expectLive: hub.expectLive,
      startLive: hub.startLive,
      cancelLive: hub.cancelLive,
      stopLive: hub.stopLive,
      ...sets.derive(state),
      ...actions,
    };
  }

  return { store, start, view };
}

/** What every view of the signed-in main window reads through `useCortel`. */
export type AppControllerValue = ReturnType<ReturnType<typeof makeController<FeatureActions, FeatureViews>>['view']>;

const CortelContext = createContext<AppControllerValue | null>(null);

/** The app controller of the nearest cortel provider. */
export function useCortel(): AppControllerValue {
  const controller = useContext(CortelContext);
  if (!controller) throw new Error('useCortel needs a CortelProvider');
  return controller;
}

interface AppControllerProps {
  features: (ctx: Ctx) => ActionSets<FeatureActions, FeatureViews>;
  hub?: LiveTextHub;
  client: ApiClient;
  data: CortelData;
  reload: (data: CortelData) => void;
  opener?: ConnectOpener;
  children: ReactNode;
}

export function AppController({ features, client, data, reload, opener, hub, children }: AppControllerProps) {
  const host = useAppHost();
  const [controller] = useState(() =>
    makeController({ features, client, data, host, reload, opener, chatOpen: chatAtStart(), ...(hub ? { hub } : {}) }),
  );
  useEffect(() => controller.start(), [controller]);
  const state = useSyncExternalStore(controller.store.subscribe, controller.store.get);
  const value = useMemo(() => controller.view(state), [controller, state]);
  return <CortelContext.Provider value={value}>{children}</CortelContext.Provider>;
}
