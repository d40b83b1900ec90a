// Bringing in what the person knows: connecting the apps they picked and reading from them.
import { Button } from '../../../../kit/ui/button';
import { TOOL_LINES, toolName } from '../plan';
import { AppMark } from '../parts';
import type { FirstRun } from '../use-first-run';

function AppRow({ run, app }: { run: FirstRun; app: string }) {
  const row = run.rows[app] ?? { state: 'idle' };
  return (
    <li className="first-run-app" data-app={app}>
      <AppMark app={app} hidden />
      <span className="grow">
        <b>{toolName(app)}</b>
        <span className="small muted"> {row.state === 'failed' ? row.failure : TOOL_LINES[app]}</span>
      </span>
      {row.state === 'connected' ? (
        <span className="connected">✓ Connected</span>
      ) : (
        <Button size="sm" variant="outline" disabled={row.state === 'opening'} onClick={() => void run.connectRow(app)}>
          {row.state === 'opening' ? `Opening ${toolName(app)}…` : row.state === 'failed' ? 'Try again' : 'Connect'}
        </Button>
      )}
    </li>
  );
}

export function BringStep({ run }: { run: FirstRun }) {
  const { bring } = run;
  return (
    <>
      <h1 className="auth-title">Bring in what you know</h1>
      {run.chosenApps.length > 0 ? (
        <>
          <p className="muted">The apps you said you use. Connect one now; the rest can wait.</p>
          <ul className="first-run-apps">
            {run.chosenApps.map((app) => (
              <AppRow key={app} run={run} app={app} />
            ))}
          </ul>
          <Button variant="secondary" disabled={run.connected.length === 0 || bring.reading} onClick={() => void run.bringIn()}>
            Bring it in now
          </Button>
          {bring.reading && <p className="muted" role="status">Reading your files…</p>}
          {bring.message && <p role="status">{bring.message}</p>}
        </>
      ) : (
        <>
          <p className="muted">You didn’t pick any apps. Drop some files here, or skip this for now.</p>
          <div className="first-run-drop">Drop files or a folder</div>
        </>
      )}
    </>
  );
}
