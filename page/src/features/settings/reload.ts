// Loading the cortel again after a change that touched much of it (a deletion by time, one's own
// role). The change itself went through; a reload that fails leaves the window showing what was
// there before, so it says so and offers to load again rather than fail unseen.
import { toast } from '../../kit/toast';

export const RELOAD_FAILED = 'That went through, but Quillon couldn’t load what changed. What you see may be out of date.';

export function reloadAfterChange(reloadAll: () => Promise<void>): void {
  reloadAll().catch((error: unknown) => {
    console.error('Quillon could not load the cortel again', error);
    toast.error(RELOAD_FAILED, { duration: Infinity, action: { label: 'Try again', onClick: () => reloadAfterChange(reloadAll) } });
  });
}
