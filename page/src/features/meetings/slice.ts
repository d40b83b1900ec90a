// The meetings slice: what the recording views hand over (a finished meeting's note). The
// recording itself is the window's, a slice of its own that the headers and the ask box read too.
import { defineSlice } from '../../controller/slice';
import { recordingActions } from './recordings';

export const meetingsSlice = defineSlice({
  key: 'meetings',
  // The views record and keep the notes that came in the window's recording; the recorder sends a
  // finished note's questions to the chat; a meeting's page keeps all it found.
  needs: ['recording', 'ask', 'home'],
  initial: () => ({}),
  actions: recordingActions,
});

declare module '../../controller/slice' {
  interface Slices {
    meetings: typeof meetingsSlice;
  }
}
