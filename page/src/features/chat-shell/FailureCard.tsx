// The card a list or an opening shows when it failed: reload when the page is behind its server,
// else try again.
import { Button } from '../../kit/ui/button';
import { olderThanServer } from '../../controller/failures';
import { RELOAD_TEXT } from './failures';

export function FailureCard({ what, error, retry }: { what: string; error: unknown; retry: () => void }) {
  if (olderThanServer(error)) {
    return (
      <div className="cs-failure" role="alert">
        <p className="small">{RELOAD_TEXT}</p>
        <Button variant="outline" size="xs" onClick={() => window.location.reload()}>
          Reload
        </Button>
      </div>
    );
  }
  return (
    <div className="cs-failure" role="alert">
      <p className="small">Couldn’t load {what}.</p>
      <Button variant="outline" size="xs" onClick={retry}>
        Try again
      </Button>
    </div>
  );
}
