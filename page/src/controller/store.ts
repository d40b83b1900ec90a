// A small holder of one record that tells its readers when it changed. The app controller keeps
// its state in one, so its actions (plain functions) and its views (through React) share it.

export type Change<S> = Partial<S> | ((state: S) => Partial<S>);

export interface Store<S> {
  get(): S;
  set(change: Change<S>): void;
  subscribe(listener: () => void): () => void;
}

export function makeStore<S extends object>(initial: S): Store<S> {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    set: (change) => {
      const patch = typeof change === 'function' ? change(state) : change;
      state = { ...state, ...patch };
      for (const listener of [...listeners]) listener();
    },
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** A setter of one key in React's manner: a new value, or a function of the current one. */
export function setterOf<S extends object, K extends keyof S>(store: Store<S>, key: K) {
  type Value = S[K];
  return (value: Value | ((current: Value) => Value)): void =>
    store.set((state) => {
      const next = typeof value === 'function' ? (value as (current: Value) => Value)(state[key]) : value;
      return { [key]: next } as unknown as Partial<S>;
    });
}
