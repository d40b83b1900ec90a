// The shell's table of features: a line per feature's slice. A window's controller composes the
// slices its window declares: the main window all of them, with their start-up work; the quick
// bar the ones it reaches, without it (the main window follows syncing apps and To check, and
// tells of unfinished uploads; the quick bar gains the focus at every opening, which must not ask
// the service each time).
import { addSlice } from '../features/add/slice';
import { appsSlice } from '../features/apps/slice';
import { askSlice } from '../features/ask/slice';
import { chatShellSlice } from '../features/chat-shell/slice';
import { homeSlice } from '../features/home/slice';
import { knowledgeSlice } from '../features/knowledge/slice';
import { mapsSlice } from '../features/maps/slice';
import { meetingsSlice } from '../features/meetings/slice';
import { onboardingSlice } from '../features/onboarding/slice';
import { pipSlice } from '../features/pip/slice';
import { settingsSlice } from '../features/settings/slice';
import { setupSlice } from '../features/setup/slice';
import type { WindowFeatures } from './controller/controller';

export const features = {
  ask: askSlice,
  add: addSlice,
  apps: appsSlice,
  home: homeSlice,
  meetings: meetingsSlice,
  knowledge: knowledgeSlice,
  maps: mapsSlice,
  setup: setupSlice,
  onboarding: onboardingSlice,
  settings: settingsSlice,
  'chat-shell': chatShellSlice,
  pip: pipSlice,
};

/** The main window: every feature but the quick bar's own. */
export const mainWindow: WindowFeatures = { slices: Object.values(features).filter((slice) => slice !== features.pip), start: true };

/** The quick bar: its own slice, and those its ask box and chat reach. */
export const quickBar: WindowFeatures = {
  slices: [features.pip, features.ask, features.add, features.apps, features.home],
  start: false,
};
