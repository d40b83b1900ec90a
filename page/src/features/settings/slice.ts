// The settings slice: no state of its own; its tabs delete the kept chats, open the add sheet and
// manage apps and AI tool connections.
import { defineSlice } from '../../controller/slice';

export const settingsSlice = defineSlice({
  key: 'settings',
  needs: ['ask', 'add', 'apps'],
});

declare module '../../controller/slice' {
  interface Slices {
    settings: typeof settingsSlice;
  }
}
