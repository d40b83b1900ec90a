// The app controller: the store of the signed-in window for one cortel. The cortel provider makes
// one from the loaded data and starts it over (a new one) when the data is loaded again. The
// controller keeps the loaded data and what every feature leans on (cortels, projects,
// sign-out); each feature, and the window's recording, brings its own state and actions as a
// slice, and the window's table of features says which slices its controller composes. A view
// reads its feature's slice through `useSlice` and the loaded data through `useCortelData`.
import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import type { ApiClient } from '../api/client';
import { useAppHost, type AppHost } from '../bridge/host';
import { toCheckCount } from './to-check';
import type { CortelData } from './loader';
import { cortelActions } from './cortels';
import { projectActions } from './projects';
import { signOutActions } from './sign-out';
import {
  type AnySlice, inNeedsOrder, type SliceActions, type SliceCtx, type SliceFace, type SliceKey, type SliceState, type SliceView,
} from './slice';
import { makeStore } from './store';
import type { ConnectOpener, ControllerState, Ctx } from './types';

/** A window wider than this shows the chat beside the view. */
export const WIDE_QUERY = '(min-width: 961px)';

export function isWide(): boolean {
  return window.matchMedia?.(WIDE_QUERY).matches ?? false;
}

/** Whether the chat starts open: on a wide window, unless the address says "chat=0". */
function chatAtStart(): boolean {
  return isWide() && new URLSearchParams(window.location.search).get('chat') !== '0';
}

/** The controller's own state: the loaded data. */
function initialState(data: CortelData): ControllerState {
  return { ...data };
}

/** A window's features: the slices its controller composes, and whether their start-up work
 * runs (the quick bar borrows the actions and leaves the background work to the main window). */
export interface WindowFeatures {
  slices: readonly AnySlice[];
  start: boolean;
}

export interface ControllerSetup {
  features: WindowFeatures;
  client: ApiClient;
  data: CortelData;
  host: AppHost;
  reload: (data: CortelData) => void;
  opener?: ConnectOpener;
  chatOpen: boolean;
}

interface Built {
  slice: AnySlice;
  /** The keys of the store that hold the slice's state. */
  keys: string[];
  actions: object;
  ctx: SliceCtx<object, SliceKey>;
}

const pick = (state: object, keys: readonly string[]) =>
  Object.fromEntries(keys.map((key) => [key, (state as Record<string, unknown>)[key]]));

/** Fails when two parts of what a view sees would share a name: one would hide the other. */
function checkApart(what: string, ...parts: (readonly string[])[]): void {
  const seen = new Set<string>();
  for (const name of parts.flat()) {
    if (seen.has(name)) throw new Error(`${what} names ${name} twice`);
    seen.add(name);
  }
}

/** Makes the controller's state and actions; nothing runs until `start`. */
export function makeController({ features, client, data, host, reload, opener, chatOpen }: ControllerSetup) {
  const slices = inNeedsOrder(features.slices);
  const base = initialState(data);
  const baseKeys = Object.keys(base);
  const initials = slices.map((slice) => slice.initial?.(data, { chatOpen }) ?? {});
  checkApart('The controller\'s state', baseKeys, ...initials.map((initial) => Object.keys(initial)));
  const store = makeStore<WindowState>(Object.assign({}, base, ...initials) as WindowState);
  let chatId = 0;
  const ctx: Ctx = {
    store,
    client,
    host,
    reload,
    ...(opener ? { opener } : {}),
    life: new AbortController(),
    nextChatId: () => ++chatId,
    answering: new Set(),
  };

  const built = new Map<string, Built>();
  slices.forEach((slice, at) => {
    const needs = Object.fromEntries((slice.needs as string[]).map((need) => [need, built.get(need)!.actions]));
    const sliceCtx: SliceCtx<object, SliceKey> = {
      state: store,
      data: store,
      needs: needs as SliceCtx<object, SliceKey>['needs'],
      client,
      host,
      reload,
      ...(opener ? { opener } : {}),
      // The controller's life starts afresh at every start; a slice reads the current one.
      get life() {
        return ctx.life;
      },
      nextChatId: ctx.nextChatId,
      answering: ctx.answering,
    };
    const keys = Object.keys(initials[at]!);
    const actions = slice.actions?.(sliceCtx as never) ?? {};
    checkApart(`The ${slice.key} slice`, keys, Object.keys(actions), slice.needs as string[]);
    built.set(slice.key, { slice, keys, actions, ctx: sliceCtx });
  });

  // The window's recording is the one slice the controller's own moves need: switching, adding
  // or leaving a cortel and signing out drop what the window holds, so they ask its guard first.
  const recording = built.get('recording');
  if (!recording) throw new Error('This window holds no recording slice');
  const { guard } = recording.actions as SliceActions<'recording'>;
  const own = {
    ...projectActions(ctx),
    ...cortelActions(ctx, guard),
    ...signOutActions(ctx, guard),
  };

  /** Starts what the controller does on its own while it lives; gives the function that stops it. */
  function start(): () => void {
    ctx.life = new AbortController();
    const stops = features.start ? [...built.values()].flatMap(({ slice, actions, ctx: sliceCtx }) => (slice.start ? [slice.start(actions as never, sliceCtx as never)] : [])) : [];
    return () => {
      for (const stop of stops) stop();
      ctx.life.abort();
    };
  }

  // A view's record is made once per state, so that what views hand their effects keeps its identity
  // while nothing changed.
  const made = new WeakMap<ControllerState, Map<string, object>>();
  function once<T extends object>(state: ControllerState, name: string, make: () => T): T {
    let byName = made.get(state);
    if (!byName) made.set(state, (byName = new Map()));
    let value = byName.get(name);
    if (!value) byName.set(name, (value = make()));
    return value as T;
  }

  /** What every view may read: the loaded data and the controller's own actions (projects,
   * cortels, signing out). */
  function dataView(state: ControllerState) {
    return once(state, '', () => ({
      ...(pick(state, baseKeys) as Omit<typeof base, never>),
      client,
      clock: { now: state.session.now, timeZone: state.session.timeZone },
      company: state.session.cortel.kind === 'company',
      toCheckCount: toCheckCount(state),
      ...own,
    }));
  }

  /** One slice's state and actions. */
  function face(state: ControllerState, key: string): object {
    const slice = built.get(key);
    if (!slice) throw new Error(`This window holds no ${key} slice`);
    return once(state, `face:${key}`, () => ({ ...pick(state, slice.keys), ...slice.actions }));
  }

  /** What a view of one slice sees: the slice, and under each key it needs, that slice. */
  function sliceView<K extends SliceKey>(state: ControllerState, key: K): SliceView<K> {
    return once(state, `view:${key}`, () => {
      const { slice } = built.get(key) ?? { slice: null };
      if (!slice) throw new Error(`This window holds no ${key} slice`);
      return { ...face(state, key), ...Object.fromEntries((slice.needs as string[]).map((need) => [need, face(state, need)])) };
    }) as SliceView<K>;
  }

  /** The loaded data with the named slices' state and actions, as one record. */
  function withSlices<K extends SliceKey>(state: ControllerState, keys: readonly K[]) {
    return once(state, `with:${keys.join(',')}`, () => Object.assign({}, dataView(state), ...keys.map((key) => face(state, key)))) as CortelView &
      Intersection<{ [P in K]: SliceFace<P> }[K]>;
  }

  return { store, start, dataView, sliceView, withSlices };
}

type Controller = ReturnType<typeof makeController>;

/** What every view may read of the controller (`useCortelData`). */
export type CortelView = ReturnType<Controller['dataView']>;

/** Everything the store holds: the controller's own state and every slice's. */
export type WindowState = ControllerState & Intersection<{ [K in SliceKey]: SliceState<K> }[SliceKey]>;

type Intersection<U> = (U extends unknown ? (part: U) => void : never) extends (part: infer I) => void ? I : never;

const CortelContext = createContext<{ controller: Controller; state: ControllerState } | null>(null);

function useController(hook: string) {
  const held = useContext(CortelContext);
  if (!held) throw new Error(`${hook} needs a CortelProvider`);
  return held;
}

/** The loaded cortel data and the controller's own actions. */
export function useCortelData(): CortelView {
  const { controller, state } = useController('useCortelData');
  return controller.dataView(state);
}

/** A feature's slice: its state and actions, and the slices it needs. */
export function useSlice<K extends SliceKey>(key: K): SliceView<K> {
  const { controller, state } = useController('useSlice');
  return controller.sliceView(state, key);
}

/** The loaded data with the state and actions of the named slices, as one record: for the shared
 * views of the domain floor, which name the slices they use in one place. */
export function useWithSlices<K extends SliceKey>(keys: readonly K[]): CortelView & Intersection<{ [P in K]: SliceFace<P> }[K]> {
  const { controller, state } = useController('useWithSlices');
  return controller.withSlices(state, keys);
}

interface AppControllerProps {
  features: WindowFeatures;
  client: ApiClient;
  data: CortelData;
  reload: (data: CortelData) => void;
  opener?: ConnectOpener;
  children: ReactNode;
}

export function AppController({ features, client, data, reload, opener, children }: AppControllerProps) {
  const host = useAppHost();
  const [controller] = useState(() =>
    makeController({ features, client, data, host, reload, opener, chatOpen: chatAtStart() }),
  );
  useEffect(() => controller.start(), [controller]);
  const state = useSyncExternalStore(controller.store.subscribe, controller.store.get);
  const value = useMemo(() => ({ controller, state }), [controller, state]);
  return <CortelContext.Provider value={value}>{children}</CortelContext.Provider>;
}
