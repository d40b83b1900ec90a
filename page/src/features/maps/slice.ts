// The maps slice: no state of its own; a card keeps a group's findings, and the map draws what
// arrived during this visit.
import { defineSlice } from '../../shell/controller/slice';

export const mapsSlice = defineSlice({
  key: 'maps',
  needs: ['home', 'apps'],
});

declare module '../../shell/controller/slice' {
  interface Slices {
    maps: typeof mapsSlice;
  }
}
