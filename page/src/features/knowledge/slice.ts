// The knowledge slice: no state of its own; a page asks about what it shows, settles a project's
// conflicts and opens the add sheet.
import { defineSlice } from '../../controller/slice';

export const knowledgeSlice = defineSlice({
  key: 'knowledge',
  needs: ['home', 'ask', 'add'],
});

declare module '../../controller/slice' {
  interface Slices {
    knowledge: typeof knowledgeSlice;
  }
}
