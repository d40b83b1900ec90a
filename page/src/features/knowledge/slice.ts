// The knowledge slice: no state of its own; a page asks about what it shows, settles a project's
// conflicts and opens the add sheet.
import { defineSlice } from '../../shell/controller/slice';

export const knowledgeSlice = defineSlice({
  key: 'knowledge',
  needs: ['home', 'ask', 'add'],
});

declare module '../../shell/controller/slice' {
  interface Slices {
    knowledge: typeof knowledgeSlice;
  }
}
