// The list page of "Your apps": every connected app and the built-in sources, with how much
// each brought in and how it last went, and the apps still to connect.
import { useState } from 'react';
import type { Connector } from '../../../api/records';
import { appOf } from '../../../api/catalogue';
import { EmptyState, LoadError } from '../../../kit/empty';
import { shortDate } from '../../../kit/format';
import { useLoad } from '../../../kit/load';
import { Button } from '../../../kit/ui/button';
import type { SettingsTabProps } from '../tab-props';
import { TabPage } from '../tab-page';
import { type ActionProps, ConnectorActions, SourceMark } from './ConnectorActions';
import { type BuiltIn, isBad, lastUpdate, nameOf, readsOf, sourceHref } from './sources';

const dash = '—';

export function SourceList({ client, company, cortel, session }: SettingsTabProps) {
  const sources = useLoad(() => client.call('listSources'), [client]);
  const [connecting, setConnecting] = useState<string | null>(null);
  const connect = (app: string) => {
    setConnecting(app);
    void cortel.apps.connect(app).finally(() => setConnecting(null));
  };
  const clock = { now: Date.now(), timeZone: session.timeZone };
  const live = cortel.connectors.filter((connector) => connector.status !== 'off');
  const off = cortel.connectors.filter((connector) => connector.status === 'off');
  return (
    <TabPage title="Your sources" lead="Everything Quillon reads, how much each source has brought in, and how it last went.">
      {sources.error ? (
        <LoadError message="Couldn’t load your sources." retry={sources.retry} />
      ) : (
        <table className="sources-table">
          <thead>
            <tr>
              <th>Source</th>
              <th>Items</th>
              <th>Facts kept</th>
              <th>To check</th>
              <th>Last update</th>
              <th aria-label="Actions" />
            </tr>
          </thead>
          <tbody>
            {live.map((connector) => (
              <ConnectorRow key={connector.id} connector={connector} clock={clock} connect={connect} {...{ client, company, cortel, session }} />
            ))}
            {(sources.data?.sources ?? []).map((source) => (
              <BuiltInRow key={source.key} source={source} clock={clock} />
            ))}
          </tbody>
        </table>
      )}
      {!sources.data && !sources.error && <p className="muted small">Loading your sources…</p>}
      <p className="small muted">
        Facts kept are in your cortel now. What an app or a tool only guessed waits in To check until you keep it.
      </p>
      {company ? (
        <p className="muted">Apps aren’t available in company cortels yet. Soon each person will connect their own.</p>
      ) : (
        off.length > 0 && (
          <section className="settings-section">
            <h3>Connect another app</h3>
            {off.map((connector) => (
              <div key={connector.id} className="settings-row" data-app={connector.app}>
                <SourceMark app={connector.app} />
                <div className="settings-row-text">
                  <b>{appOf(connector.app).name}</b>
                  <span className="small muted">{readsOf(connector.app, connector)}</span>
                </div>
                <Button size="sm" variant="outline" disabled={connecting === connector.app} onClick={() => connect(connector.app)}>
                  Connect
                </Button>
              </div>
            ))}
          </section>
        )
      )}
      {sources.data && live.length === 0 && sources.data.sources.every((source) => source.counts.sources === 0) && (
        <EmptyState title="Nothing read yet" line="Add a file or connect an app, and it shows here." size="sm" />
      )}
    </TabPage>
  );
}

type RowProps = ActionProps & { clock: { now: number; timeZone: string } };

function ConnectorRow({ connector, clock, ...props }: RowProps) {
  const { state, line } = lastUpdate(connector, clock);
  const go = () => (window.location.hash = sourceHref(connector.app));
  return (
    <tr className="source-row" data-app={connector.app} onClick={go}>
      <SourceCells sourceKey={connector.app} connector={connector} counts={connector.counts} />
      <td>
        <span className={isBad(connector) ? 'status-mark bad' : connector.paused || connector.status === 'syncing' ? undefined : 'status-mark'} />
        {connector.status === 'bad' && !connector.paused ? (
          <Button variant="link" size="xs" onClick={(event) => (event.stopPropagation(), props.connect(connector.app))}>
            Sign in again
          </Button>
        ) : (
          state
        )}
        {line && <div className="small muted">{line}</div>}
      </td>
      <td onClick={(event) => event.stopPropagation()}>
        <ConnectorActions connector={connector} {...props} menuOnly />
      </td>
    </tr>
  );
}

function BuiltInRow({ source, clock }: { source: BuiltIn; clock: { now: number; timeZone: string } }) {
  const go = () => (window.location.hash = sourceHref(source.key));
  return (
    <tr className="source-row" data-source={source.key} onClick={go}>
      <SourceCells sourceKey={source.key} counts={source.counts} />
      <td>{source.lastAt ? `Added ${shortDate(source.lastAt, clock)}` : 'Nothing yet'}</td>
      <td />
    </tr>
  );
}

/** A source's name, what it reads and its three counts ("—" when it has counted nothing). */
function SourceCells({ sourceKey, connector, counts }: { sourceKey: string; connector?: Connector; counts: { sources: number; memories: number; toCheck: number } }) {
  const counted = counts.sources > 0;
  return (
    <>
      <td>
        <a href={sourceHref(sourceKey)} className="source-name" onClick={(event) => event.stopPropagation()}>
          <SourceMark app={sourceKey} />
          <span>
            <b>{nameOf(sourceKey)}</b>
            <span className="small muted">{readsOf(sourceKey, connector)}</span>
          </span>
        </a>
      </td>
      <td>{counted ? counts.sources : dash}</td>
      <td>{counted ? counts.memories : dash}</td>
      <td>{counted ? counts.toCheck : dash}</td>
    </>
  );
}
