// The page of one source: what it is, its actions, and the items it brought in, page by page;
// in a company cortel, items picked together move to another area in one go.
import { type ReactNode, useEffect, useState } from 'react';
import type { Connector } from '../../../api/records';
import { EmptyState, LoadError } from '../../../kit/empty';
import { shortDate } from '../../../kit/format';
import { linkHref, webLink } from '../../../kit/links';
import { useLoad } from '../../../kit/load';
import { Button } from '../../../kit/ui/button';
import { AreaMover } from '../../../domain/area-mover/mover';
import type { SettingsTabProps } from '../tab-props';
import { ConnectorActions, SourceMark } from './ConnectorActions';
import { EMPTY_LINES, type Pickable, type SourceItem, countsLine, isBuiltIn, mayPick, nameOf, pickedLine, readsOf } from './sources';

const MORE_FAILED = 'Couldn’t load more. Try again.';

export function SourcePage({ sourceKey, ...props }: SettingsTabProps & { sourceKey: string }) {
  const { client, cortel, company, session } = props;
  const connector = cortel.connectors.find((one) => one.app === sourceKey);
  const builtIn = isBuiltIn(sourceKey);
  const name = nameOf(sourceKey);
  const [connecting, setConnecting] = useState(false);
  const [version, setVersion] = useState(0);
  const connect = (app: string) => {
    setConnecting(true);
    void cortel.apps.connect(app).finally(() => setConnecting(false));
  };
  const sources = useLoad(() => (builtIn ? client.call('listSources') : Promise.resolve(null)), [client, builtIn, version]);
  const counts = builtIn ? sources.data?.sources.find((source) => source.key === sourceKey)?.counts : connector?.status !== 'off' ? connector?.counts : undefined;

  return (
    <section className="settings-tab source-page" data-view={name}>
      <a className="small" href="#/settings/apps">
        ← Your sources
      </a>
      <header className="row">
        <SourceMark app={sourceKey} />
        <div className="grow">
          <h2 className="settings-tab-title">{name}</h2>
          <p className="settings-tab-lead">{readsOf(sourceKey, connector)}</p>
        </div>
        {connector && connector.status !== 'off' && (
          <ConnectorActions connector={connector} client={client} cortel={cortel} session={session} connect={connect} deleted={() => setVersion((n) => n + 1)} />
        )}
      </header>
      {counts && counts.sources > 0 && <p className="muted">{countsLine(counts)}</p>}
      {!builtIn && !connector ? (
        <EmptyState title={`Nothing from ${name} yet`} line="" size="sm" />
      ) : (
        <Items
          key={`${sourceKey}:${connector?.syncedAt ?? ''}:${version}`}
          {...props}
          sourceKey={sourceKey}
          name={name}
          connector={connector}
          empty={
            builtIn ? (
              <Button size="sm" variant="outline" onClick={() => cortel.add.setAddOpen(true)}>
                Add to your cortel
              </Button>
            ) : connector?.status === 'off' && !company ? (
              <Button size="sm" disabled={connecting} onClick={() => connect(sourceKey)}>
                Connect {name}
              </Button>
            ) : null
          }
        />
      )}
    </section>
  );
}

interface ItemsProps extends SettingsTabProps {
  sourceKey: string;
  name: string;
  connector: Connector | undefined;
  empty: ReactNode;
}

function Items({ client, cortel, company, session, sourceKey, name, empty }: ItemsProps) {
  const first = useLoad(() => client.call('listSourceItems', { params: { id: sourceKey } }), [client, sourceKey]);
  const [more, setMore] = useState<{ items: SourceItem[]; cursor: string | null } | null>(null);
  const [loadingMore, setLoadingMore] = useState(false);
  const [moreFailed, setMoreFailed] = useState(false);
  const [picked, setPicked] = useState<Pickable[]>([]);
  useEffect(() => setMore(null), [first.data]);

  if (first.error) return <LoadError message={`Couldn’t load what ${name} brought in.`} retry={first.retry} />;
  if (!first.data) return <p className="muted small">Loading…</p>;
  const items = [...first.data.items, ...(more?.items ?? [])];
  const cursor = more ? more.cursor : first.data.nextCursor;
  const clock = { now: Date.now(), timeZone: session.timeZone };

  async function showMore() {
    if (cursor === null) return;
    setLoadingMore(true);
    setMoreFailed(false);
    try {
      const page = await client.call('listSourceItems', { params: { id: sourceKey }, query: { cursor } });
      setMore((before) => ({ items: [...(before?.items ?? []), ...page.items], cursor: page.nextCursor }));
    } catch (error) {
      console.error('Quillon could not load more of a source’s items', error);
      setMoreFailed(true);
    } finally {
      setLoadingMore(false);
    }
  }

  if (items.length === 0) {
    const line = sourceKey in EMPTY_LINES ? EMPTY_LINES[sourceKey as keyof typeof EMPTY_LINES] : readsOf(sourceKey);
    return <EmptyState title={`Nothing from ${name} yet`} line={line} action={empty} size="sm" />;
  }

  const movable = company && session.flags.company_edition && items.some((item) => item.canMove && item.area);
  const sideOf = (item: SourceItem): Pickable => {
    const area = item.area ? cortel.areas.find((one) => one.id === item.area?.id) : undefined;
    return { id: item.id, canMove: item.canMove, side: item.area ? (area?.mine ? 'mine' : 'shared') : null };
  };
  const pickables = items.map(sideOf);
  const firstPicked = items.find((item) => item.id === picked[0]?.id);
  const togglePick = (item: Pickable) =>
    setPicked((now) => (now.some((one) => one.id === item.id) ? now.filter((one) => one.id !== item.id) : [...now, item]));
  const reload = async () => {
    setPicked([]);
    first.retry();
  };

  return (
    <>
      {movable && picked.length > 0 && firstPicked?.area && (
        <div className="pick-bar row" role="status">
          <span className="grow">{pickedLine(picked, pickables)}</span>
          <AreaMover
            what={{ kind: 'source', id: firstPicked.id, alsoIds: picked.slice(1).map((one) => one.id) }}
            area={firstPicked.area}
            canMove
            label={`Move ${picked.length}`}
            line={picked.length === 1 ? 'Moves the file and what your cortel took from it' : `Moves these ${picked.length} items and what your cortel took from them`}
            reload={reload}
            leave={() => void reload()}
          />
          <Button size="sm" variant="ghost" onClick={() => setPicked([])}>
            Clear
          </Button>
        </div>
      )}
      <table className="sources-table source-items">
        <thead>
          <tr>
            {movable && <th aria-label="Pick" />}
            <th>Item</th>
            <th>Added</th>
            <th>Facts kept</th>
            <th>To check</th>
            <th aria-label="Open" />
          </tr>
        </thead>
        <tbody>
          {items.map((item, index) => {
            const pickable = pickables[index] ?? sideOf(item);
            const on = picked.some((one) => one.id === item.id);
            const open = item.link.kind === 'meeting' ? linkHref(item.link) : webLink(item.url);
            return (
              <tr key={item.id} data-item={item.id}>
                {movable && (
                  <td>
                    <input
                      type="checkbox"
                      aria-label={`Pick ${item.title}`}
                      checked={on}
                      disabled={!on && !mayPick(pickable, picked)}
                      onChange={() => togglePick(pickable)}
                    />
                  </td>
                )}
                <td>
                  <span className="row">
                    {item.preview && webLink(item.preview.url) ? (
                      <img className="item-preview" src={webLink(item.preview.url) ?? ''} alt="" width={28} height={28} />
                    ) : item.app !== sourceKey ? (
                      <SourceMark app={item.app} />
                    ) : null}
                    <span>
                      <b>{item.title}</b>
                      {item.author && <span className="small muted"> {item.author}</span>}
                    </span>
                  </span>
                </td>
                <td>{shortDate(item.at, clock)}</td>
                <td>{item.kept}</td>
                <td>{item.toCheck}</td>
                <td>
                  {open && (
                    <a href={open} {...(open.startsWith('#') ? {} : { target: '_blank', rel: 'noreferrer' })}>
                      {item.link.kind === 'meeting' ? 'Open meeting' : item.openLabel}
                    </a>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {cursor !== null && (
        <Button size="sm" variant="outline" disabled={loadingMore} onClick={() => void showMore()}>
          Show more
        </Button>
      )}
      {moreFailed && (
        <p className="small form-error" role="alert">
          {MORE_FAILED}
        </p>
      )}
    </>
  );
}
