// The meetings slice: what the recording views hand over (a finished meeting's note). The
// recording itself is the window's, held by the controller beside the loaded data, since switching
// cortels and signing out must ask about it first.
import { defineSlice } from '../../controller/slice';
import { recordingActions } from './recordings';

export const meetingsSlice = defineSlice({
  key: 'meetings',
  // The recorder sends a finished note's questions to the chat; a meeting's page keeps all it found.
  needs: ['ask', 'home'],
  initial: () => ({}),
  actions: recordingActions,
});

declare module '../../controller/slice' {
  interface Slices {
    meetings: typeof meetingsSlice;
  }
}
