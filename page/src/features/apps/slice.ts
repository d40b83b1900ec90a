// The apps slice: outside apps and AI tool connections, and what was brought in during this visit.
import type { Memory } from '../../api/records';
import { defineSlice } from '../../controller/slice';
import { connectionActions } from './connections';

/** Something brought in during this visit: a reading of a file or link, or a connected app. */
export interface Arrival {
  key: string;
  app: string;
  label: string;
  /** What a reading found, and the To check group that holds it; none for a connection. */
  found: Memory[];
  group: string | null;
  connected: boolean;
}

export interface AppsState {
  arrivals: Arrival[];
}

export const appsSlice = defineSlice({
  key: 'apps',
  needs: [],
  initial: (): AppsState => ({ arrivals: [] }),
  actions: connectionActions,
  start: (actions) => {
    void actions.followSyncing();
    return () => {};
  },
});

declare module '../../controller/slice' {
  interface Slices {
    apps: typeof appsSlice;
  }
}
