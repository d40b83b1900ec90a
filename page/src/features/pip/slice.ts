// The quick bar's slice: no state of its own; it saves the window in front and starts a new chat.
import { defineSlice } from '../../controller/slice';

export const pipSlice = defineSlice({
  key: 'pip',
  needs: ['add', 'ask'],
});

declare module '../../controller/slice' {
  interface Slices {
    pip: typeof pipSlice;
  }
}
