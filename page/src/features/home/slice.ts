// The home slice: answering what waits in To check, and what this visit kept.
import { defineSlice, type SliceCtx } from '../../controller/slice';
import { setterOf } from '../../controller/store';
import { toCheckActions } from './to-check';

export interface HomeState {
  /** How many items were kept today, counting this visit's answers. */
  kept: number;
  /** The entries animating out of their list. */
  leaving: string[];
  /** The item whose text is being fixed. */
  fixing: string | null;
}

function homeActions(ctx: SliceCtx<HomeState, 'ask' | 'add' | 'recording'>) {
  return { ...toCheckActions(ctx), setFixing: setterOf(ctx.state, 'fixing') };
}

export const homeSlice = defineSlice({
  key: 'home',
  // Keeping a reading's group marks its entries in the chat; home lists the notes saved today and
  // the meeting notes this window's recording brought.
  needs: ['ask', 'add', 'recording'],
  initial: (data): HomeState => ({ kept: data.today.stats.keptToday, leaving: [], fixing: null }),
  actions: homeActions,
  start: (actions) => {
    // What waits in To check may have changed while the window was in the background.
    const reread = () => void actions.readToCheck();
    window.addEventListener('focus', reread);
    return () => window.removeEventListener('focus', reread);
  },
});

declare module '../../controller/slice' {
  interface Slices {
    home: typeof homeSlice;
  }
}
