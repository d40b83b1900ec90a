// The maps slice: no state of its own; a card keeps a group's findings, the map draws what
// arrived during this visit and opens the add sheet from its empty state.
import { defineSlice } from '../../controller/slice';

export const mapsSlice = defineSlice({
  key: 'maps',
  needs: ['home', 'apps', 'add'],
});

declare module '../../controller/slice' {
  interface Slices {
    maps: typeof mapsSlice;
  }
}
