// The shell's table of features: a line per feature's slice. A window's controller composes the
// slices its window declares: the main window all of them, with their start-up work; the quick
// bar the ones its ask box and chat reach, without it (the main window follows syncing apps and
// To check, and tells of unfinished uploads; the quick bar gains the focus at every opening, which
// must not ask the service each time).
import { addSlice } from '../features/add/slice';
import { appsSlice } from '../features/apps/slice';
import { askSlice } from '../features/ask/slice';
import { homeSlice } from '../features/home/slice';
import { meetingsSlice } from '../features/meetings/slice';
import type { WindowFeatures } from './controller/controller';

export const features = {
  ask: askSlice,
  add: addSlice,
  apps: appsSlice,
  home: homeSlice,
  meetings: meetingsSlice,
};

export const mainWindow: WindowFeatures = { slices: Object.values(features), start: true };

export const quickBar: WindowFeatures = {
  slices: [features.ask, features.add, features.apps, features.home, features.meetings],
  start: false,
};
