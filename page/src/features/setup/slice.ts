// The set-up slice: no state of its own; the reading card reads To check again once the folders it
// set up were read.
import { defineSlice } from '../../controller/slice';

export const setupSlice = defineSlice({
  key: 'setup',
  needs: ['home'],
});

declare module '../../controller/slice' {
  interface Slices {
    setup: typeof setupSlice;
  }
}
