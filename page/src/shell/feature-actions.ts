// The shell's action table: which feature action sets the app controller composes, and what they
// do on their own while a controller lives. It sits apart from the view table so that the quick
// bar's window can make its controller without loading the main window's views; it and the view
// table are the only files under src/shell/ that import the features.
import { savingActions } from '../features/add/saving';
import { uploadActions } from '../features/add/uploads';
import { connectionActions } from '../features/apps/connections';
import { askActions } from '../features/ask/ask';
import { toCheckActions, toCheckCount } from '../features/home/to-check';
import { recordingActions } from '../features/meetings/recordings';
import type { ControllerState, Ctx } from './controller/types';

/** Every feature's actions over one controller. The ask box and the chat rows reach most of them
 * (a link typed into the box is read, a slow voice note is read later, a saved note is undone, an
 * answer's app is connected), so both windows' controllers carry the whole set. */
function actionSets(ctx: Ctx) {
  const toCheck = toCheckActions(ctx);
  const uploads = uploadActions(ctx);
  const connections = connectionActions(ctx);
  const actions = {
    ...toCheck,
    ...askActions(ctx),
    ...savingActions(ctx),
    ...uploads,
    ...connections,
    ...recordingActions(ctx),
  };
  return { actions, toCheck, uploads, connections, derive: (state: ControllerState) => ({ toCheckCount: toCheckCount(state) }) };
}

/** The main window's controller: the actions, and the work it keeps up while it lives. */
export function featureActions(ctx: Ctx) {
  const { actions, toCheck, uploads, connections, derive } = actionSets(ctx);
  let told = false;
  return {
    actions,
    derive,
    start: () => {
      // The unfinished uploads are told once per controller, not at every start.
      if (!told) {
        told = true;
        uploads.readUnfinished();
      }
      void connections.followSyncing();
      const reread = () => void toCheck.readToCheck();
      window.addEventListener('focus', reread);
      return () => window.removeEventListener('focus', reread);
    },
  };
}

/** The quick bar's controller: the same actions, and none of the main window's background work
 * (the main window tells of unfinished uploads and follows syncing apps and To check itself; the
 * quick bar gains the focus at every opening, which must not ask the service each time). */
export function quickBarActions(ctx: Ctx) {
  const { actions, derive } = actionSets(ctx);
  return { actions, derive, start: () => () => {} };
}

export type FeatureActions = ReturnType<typeof featureActions>['actions'];
export type FeatureViews = ReturnType<ReturnType<typeof featureActions>['derive']>;
