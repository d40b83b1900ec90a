// The chat-first shell's slice: no state of its own beside the shell's store; it keeps the chat's
// conversation in step, opens the add sheet and the quick panel, connects apps, and shows and
// starts the window's recording.
import { defineSlice } from '../../controller/slice';

export const chatShellSlice = defineSlice({
  key: 'chat-shell',
  needs: ['ask', 'add', 'apps', 'recording'],
});

declare module '../../controller/slice' {
  interface Slices {
    'chat-shell': typeof chatShellSlice;
  }
}
