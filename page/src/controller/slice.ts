// A feature's slice of the app controller: its own state, its actions, its start-up work, and
// `needs`, the other slices whose actions it calls. The controller composes the slices a window
// declares; a view reads its feature's slice through `useSlice`.
//
// The controller knows the slices by key only: each feature's slice.ts names itself in `Slices`
// (a declaration the feature adds to), so nothing here imports a feature, not even as a type.
import type { CortelData } from './loader';
import type { Store } from './store';
import type { ControllerState, Ctx } from './types';

/** Every slice by its key, filled in by each feature's slice.ts. */
export interface Slices {}

export type SliceKey = keyof Slices;

/** What a slice is given at the controller's start beside the loaded data. */
export interface Opening {
  /** Whether the chat starts open beside the view. */
  chatOpen: boolean;
}

/** What a slice's actions work with: its own state, the window's shared store of loaded data,
 * and the actions of the slices it needs. */
export interface SliceCtx<S, N extends SliceKey> extends Omit<Ctx, 'store'> {
  state: Store<S>;
  data: Store<ControllerState>;
  needs: { readonly [K in N]: SliceActions<K> };
}

export interface Slice<K extends string, S extends object, A extends object, N extends SliceKey> {
  key: K;
  /** The other slices whose actions this one (or a view of it) calls. */
  needs: readonly N[];
  /** The slice's own state; a slice that only calls others' actions has none. */
  initial?(data: CortelData, opening: Opening): S;
  actions?(ctx: SliceCtx<S, N>): A;
  /** What the slice does on its own while the main window's controller lives; gives the function
   * that stops it. A window that only borrows the actions (the quick bar) starts none. */
  start?(actions: A, ctx: SliceCtx<S, N>): () => void;
}

/** Any slice, as the controller composes it without knowing its types: the controller hands
 * each slice the context its declaration asks for. */
export interface AnySlice {
  key: string;
  needs: readonly SliceKey[];
  initial?(data: CortelData, opening: Opening): object;
  actions?(ctx: never): object;
  start?(actions: never, ctx: never): () => void;
}

/** Declares a slice, checking its parts against each other. */
export function defineSlice<K extends string, S extends object = object, A extends object = object, N extends SliceKey = never>(
  slice: Slice<K, S, A, N>,
): Slice<K, S, A, N> {
  return slice;
}

export type SliceState<K extends SliceKey> = Slices[K] extends Slice<string, infer S, object, infer _N> ? S : never;
export type SliceActions<K extends SliceKey> = Slices[K] extends Slice<string, object, infer A, infer _N> ? A : never;
export type SliceNeeds<K extends SliceKey> = Slices[K] extends Slice<string, object, object, infer N> ? N : never;

/** A slice as another one's view sees it: its state and its actions. */
export type SliceFace<K extends SliceKey> = SliceState<K> & SliceActions<K>;

/** What `useSlice` gives a view: its slice's state and actions, and under each key its slice
 * needs, that slice's state and actions. */
export type SliceView<K extends SliceKey> = SliceFace<K> & { readonly [N in SliceNeeds<K>]: SliceFace<N> };

/** The slices in an order where every slice comes after those it needs. A slice that needs one
 * the window does not hold, or needs that go round in a circle, are a fault of the table. */
export function inNeedsOrder(slices: readonly AnySlice[]): AnySlice[] {
  const byKey = new Map(slices.map((slice) => [slice.key, slice]));
  if (byKey.size !== slices.length) throw new Error('Two slices share a key');
  const ordered: AnySlice[] = [];
  const placing = new Set<string>();
  const place = (slice: AnySlice, path: string[]) => {
    if (ordered.includes(slice)) return;
    if (placing.has(slice.key)) throw new Error(`The slices' needs go round: ${[...path, slice.key].join(' -> ')}`);
    placing.add(slice.key);
    for (const need of slice.needs as string[]) {
      const needed = byKey.get(need);
      if (!needed) throw new Error(`The ${slice.key} slice needs ${need}, which this window does not hold`);
      place(needed, [...path, slice.key]);
    }
    placing.delete(slice.key);
    ordered.push(slice);
  };
  for (const slice of slices) place(slice, []);
  return ordered;
}
