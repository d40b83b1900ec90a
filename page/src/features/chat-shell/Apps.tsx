// The panel's pages of connected apps: Your apps (what is connected, and the apps to connect) and
// one app's page with what was saved from it.
import { useState } from 'react';
import { appOf } from '../../api/catalogue';
import type { Connector } from '../../api/records';
import { EmptyState } from '../../kit/empty';
import { relativeDay } from '../../kit/format';
import { KindTag } from '../../kit/people';
import { Button } from '../../kit/ui/button';
import { AppIcon } from '../../domain/apps/apps';
import { useCortelData, useSlice } from '../../controller/controller';
import { webLink } from '../../kit/links';
import { useShell } from './context';

function stateLine(connector: Connector): string {
  if (connector.status === 'syncing') return 'Catching up';
  if (connector.status === 'bad') return 'Needs you to sign in again';
  const count = connector.counts.sources;
  return count > 0 ? `${count} ${count === 1 ? 'item' : 'items'}` : 'Nothing yet';
}

export function YourApps() {
  const { shell } = useShell();
  const { connectors } = useCortelData();
  const { apps: { connect } } = useSlice('chat-shell');
  const [connecting, setConnecting] = useState<ReadonlySet<string>>(new Set());
  const connected = connectors.filter((connector) => connector.status !== 'off');
  const others = connectors.filter((connector) => connector.status === 'off');
  const start = async (app: string) => {
    setConnecting((now) => new Set(now).add(app));
    try {
      await connect(app);
    } finally {
      setConnecting((now) => {
        const next = new Set(now);
        next.delete(app);
        return next;
      });
    }
  };
  return (
    <div className="cs-apps" data-view="Your apps">
      <h2>Your apps</h2>
      <p className="small muted">What Quillon reads. Open an app to see what was saved from it.</p>
      {connected.length === 0 ? (
        <p className="small">No app is connected yet.</p>
      ) : (
        <ul className="cs-pv-rows">
          {connected.map((connector) => (
            <li key={connector.id} className="cs-pv-row">
              <button type="button" onClick={() => shell.openArtifact({ kind: 'source', app: connector.app })}>
                <AppIcon app={connector.app} />
                <span className="cs-pv-text">
                  {appOf(connector.app).name}
                  <span className="tiny muted"> {appOf(connector.app).reads ?? connector.note}</span>
                </span>
                <span className="tiny muted">{stateLine(connector)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      {others.length > 0 && (
        <section>
          <h3 className="section-label">Connect another app</h3>
          <ul className="cs-pv-rows">
            {others.map((connector) => (
              <li key={connector.id} className="cs-pv-row">
                <div>
                  <AppIcon app={connector.app} />
                  <span className="cs-pv-text">{appOf(connector.app).name}</span>
                  <Button size="xs" variant="outline" disabled={connecting.has(connector.app)} onClick={() => void start(connector.app)}>
                    Connect
                  </Button>
                </div>
              </li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}

export function AppPage({ app }: { app: string }) {
  const { shell } = useShell();
  const { memories, clock } = useCortelData();
  const about = appOf(app);
  const saved = memories
    .filter((memory) => memory.source.app === app && memory.state === 'active')
    .sort((a, b) => b.recordedAt.localeCompare(a.recordedAt));
  return (
    <div className="cs-apps" data-view="App">
      <header className="cs-pv-head">
        <AppIcon app={app} size="lg" />
        <div className="cs-pv-name">
          <h2>{about.name}</h2>
          <p className="small muted">{about.reads ?? 'Saved from here.'}</p>
        </div>
      </header>
      {saved.length === 0 ? (
        <EmptyState mood="look" title={`Nothing from ${about.name} yet`} line={about.reads} />
      ) : (
        <>
          <p className="small muted">
            {saved.length} {saved.length === 1 ? 'saved item' : 'saved items'}, newest first
          </p>
          <ul className="cs-pv-rows">
            {saved.map((memory) => {
              const origin = webLink(memory.source.url);
              return (
                <li key={memory.id} className="cs-pv-row">
                  <button type="button" onClick={() => shell.openArtifact({ kind: 'note', id: memory.id })}>
                    <span className="cs-pv-text">{memory.text}</span>
                    <KindTag kind={memory.kind} />
                    <span className="tiny muted">{relativeDay(memory.recordedAt, clock)}</span>
                  </button>
                  {origin && (
                    <a className="tiny" href={origin} target="_blank" rel="noreferrer">
                      {memory.source.openLabel}
                    </a>
                  )}
                </li>
              );
            })}
          </ul>
        </>
      )}
    </div>
  );
}
