// The imports started from the add sheet: how each is going, and for a bookmarks file, which
// folders' pages to read as well.
import { useEffect, useState } from 'react';
import { jobShown } from '../../api/contract';
import { Icon } from '../../kit/icons';
import { Button } from '../../kit/ui/button';
import { useCortelData, useSlice } from '../../controller/controller';
import type { ImportRun } from './slice';
import { chosenPages, folderLine, listedFolders, noPagesSentence, offerSentence, pagesOffer, readButton, type Imported } from './pages';

function PagesChooser({ run, imported, jobId }: { run: ImportRun; imported: Imported; jobId: string }) {
  const { client } = useCortelData();
  const { readImportPages } = useSlice('add');
  const [todayLeft, setTodayLeft] = useState<number | null>(null);
  const [checked, setChecked] = useState<Set<string>>(new Set());
  const [asking, setAsking] = useState(false);
  // Pages kept today change as pages are read: read again whenever this file's count moves.
  useEffect(() => {
    let present = true;
    client.call('getCapture').then(
      (capture) => present && setTodayLeft(capture.autoPages.left),
      (error: unknown) => console.error('Quillon could not read the pages kept today', error),
    );
    return () => {
      present = false;
    };
  }, [client, imported.pagesRead]);
  const folders = listedFolders(imported);
  if (folders.length === 0) return null;
  const offer = pagesOffer(imported, todayLeft);
  const chosen = chosenPages(folders, checked);
  if (offer.now === 0) {
    return (
      <div className="pages-chooser small">
        <p>{noPagesSentence(offer, imported.pagesMax)}</p>
        {run.pages && <p className="muted">{run.pages}</p>}
      </div>
    );
  }
  const toggle = (name: string) =>
    setChecked((current) => {
      const next = new Set(current);
      if (next.has(name)) next.delete(name);
      else next.add(name);
      return next;
    });
  return (
    <div className="pages-chooser small">
      <p>{offerSentence(offer)}</p>
      {folders.map((folder) => (
        <label key={folder.name} className="row">
          <input type="checkbox" checked={checked.has(folder.name)} disabled={folder.pagesRead >= folder.items} onChange={() => toggle(folder.name)} />
          {folderLine(folder)}
        </label>
      ))}
      <Button
        size="xs"
        disabled={Math.min(chosen, offer.now) === 0 || asking}
        onClick={() => {
          setAsking(true);
          const names = [...checked];
          setChecked(new Set());
          void readImportPages(run.key, jobId, names).finally(() => setAsking(false));
        }}
      >
        {readButton(chosen, offer)}
      </Button>
      {run.pages && <p className="muted">{run.pages}</p>}
    </div>
  );
}

export function ImportRuns({ onClose }: { onClose: () => void }) {
  const { imports } = useSlice('add');
  return (
    <ul className="import-runs">
      {imports.map((run) => {
        const phase = run.job ? jobShown(run.job.status) : null;
        const failed = run.failed ?? (phase === 'failed' ? run.job?.message || 'This import failed.' : null);
        const imported = run.job?.imported;
        const grouped = imported?.folders.some((folder) => folder.reviewGroupId !== null) ?? false;
        return (
          <li key={run.key} className="stack">
            <div className="row small">
              <Icon name={failed ? 'x' : phase === 'done' ? 'check' : 'upload'} size="xs" />
              <b>{run.name}</b>
              <span className="muted">
                {failed ?? (run.job === null && run.uploaded !== null ? `Uploading: ${run.uploaded}%` : (run.job?.message ?? 'Starting…'))}
              </span>
            </div>
            {phase === 'done' && grouped && (
              <Button asChild size="xs" variant="outline">
                <a href="#/check" onClick={onClose}>
                  Open To check
                </a>
              </Button>
            )}
            {phase === 'done' && imported?.kind === 'bookmarks' && run.job && <PagesChooser run={run} imported={imported} jobId={run.job.id} />}
          </li>
        );
      })}
    </ul>
  );
}
