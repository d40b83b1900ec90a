// Outside apps and AI tool connections: updating an app now, disconnecting, revoking, and
// following apps while they sync.
import { appOf } from '../../api/catalogue';
import type { Connection, Connector } from '../../api/records';
import { connectApp } from './connect';
import { countPhrase } from '../../kit/format';
import { toast } from '../../kit/toast';
import { readNewGroups } from '../../controller/to-check';
import { refusalOr } from '../../controller/failures';
import type { SliceCtx } from '../../controller/slice';
import type { Arrival, AppsState } from './slice';

/** While an app syncs, the window reads the apps again this often, for at most an hour. */
export const SYNC_POLL_MS = 3000;
export const SYNC_POLL_LIMIT_MS = 3_600_000;

const FAILED = 'That did not work. Try again.';

const nameOf = (app: string) => appOf(app).name;

/** What the window says once an app finished updating, from its state before and after. */
export function syncSentence(now: Connector, before: Connector | undefined): string {
  const name = nameOf(now.app);
  if (now.syncedAt === null || now.syncedAt === before?.syncedAt) return `${name} couldn’t be updated. Try Update now again.`;
  if (now.lastSync && now.lastSync.at !== before?.lastSync?.at) {
    const { new: fresh, toCheck } = now.lastSync;
    if (fresh === 0) return `${name} is up to date. Nothing new.`;
    const check = toCheck > 0 ? `, ${countPhrase(toCheck, 'fact')} to check` : '';
    return `${name} is up to date. ${countPhrase(fresh, 'new item')}${check}.`;
  }
  if (now.items !== '') return `${name} is up to date. ${now.items} brought in.`;
  return `${name} is up to date.`;
}

const syncing = (connectors: Connector[]) => connectors.some((connector) => connector.status === 'syncing');

export function connectionActions(ctx: SliceCtx<AppsState, never>) {
  const { data: store, client } = ctx;
  let polling = false;

  /** Keeps the service's latest word on an app: one connector per app. */
  const storeConnector = (connector: Connector) =>
    store.set((state) => ({
      connectors: state.connectors.some((shown) => shown.app === connector.app)
        ? state.connectors.map((shown) => (shown.app === connector.app ? connector : shown))
        : [...state.connectors, connector],
    }));

  /** Reads the apps every few seconds while one syncs, and says when each is done. */
  async function followSyncing(): Promise<void> {
    if (polling) return;
    polling = true;
    const began = Date.now();
    try {
      while (syncing(store.get().connectors) && Date.now() - began < SYNC_POLL_LIMIT_MS) {
        await new Promise((resolve) => setTimeout(resolve, SYNC_POLL_MS));
        if (ctx.life.signal.aborted) return;
        let connectors: Connector[];
        try {
          ({ connectors } = await client.call('listConnectors'));
        } catch (error) {
          console.error('Quillon could not read your apps again', error);
          continue;
        }
        if (ctx.life.signal.aborted) return;
        const before = store.get().connectors;
        const finished = connectors.filter((now) => {
          const old = before.find((shown) => shown.id === now.id);
          return old?.status === 'syncing' && now.status !== 'syncing';
        });
        store.set({ connectors });
        for (const now of finished) toast(syncSentence(now, before.find((shown) => shown.id === now.id)));
        if (finished.length > 0) await readNewGroups(client, store, ctx.answering).catch((error: unknown) => console.error('Quillon could not read To check again', error));
      }
    } finally {
      polling = false;
    }
  }

  /** Something brought in during this visit; the map draws it as it comes. */
  function arrived(arrival: Arrival): void {
    ctx.state.set((state) => ({ arrivals: [...state.arrivals, arrival] }));
  }

  return {
    followSyncing,
    arrived,

    /** Connects an outside app (by its catalogue id) through its sign-in window. */
    async connect(app: string): Promise<void> {
      let outcome;
      try {
        outcome = await connectApp(client, app, (message) => toast.error(message), ctx.opener);
      } catch (error) {
        console.error('Quillon could not connect an app', error);
        toast.error(refusalOr(error, FAILED));
        return;
      }
      if (outcome === 'closed' || outcome === 'failed') return;
      storeConnector(outcome.connector);
      arrived({ key: `app-${app}`, app, label: nameOf(app), found: [], group: null, connected: true });
      toast(`${nameOf(app)} is connected. Bringing it in…`);
      void followSyncing();
    },

    async syncApp(app: string): Promise<void> {
      const before = store.get().connectors.find((shown) => shown.app === app);
      toast(`Updating ${nameOf(app)}…`);
      try {
        const answer = await client.call('syncConnector', { params: { id: app } });
        storeConnector(answer.connector);
        if (answer.connector.status !== 'syncing') toast(syncSentence(answer.connector, before));
        else void followSyncing();
      } catch (error) {
        console.error('Quillon could not update an app', error);
        toast.error(refusalOr(error, FAILED));
      }
    },

    async disconnect(app: string): Promise<void> {
      try {
        const answer = await client.call('disconnectConnector', { params: { id: app } });
        storeConnector(answer.connector);
        toast(`${nameOf(app)} is disconnected. What it brought in stays.`);
      } catch (error) {
        console.error('Quillon could not disconnect an app', error);
        toast.error(refusalOr(error, FAILED));
      }
    },

    async refreshConnections(): Promise<Connection[]> {
      const { connections } = await client.call('listConnections');
      store.set({ connections });
      return connections;
    },

    async revoke(connection: Connection): Promise<void> {
      try {
        await client.call('revokeConnection', { params: { id: connection.id } });
      } catch (error) {
        console.error('Quillon could not disconnect an AI tool', error);
        toast.error(refusalOr(error, 'That didn’t work. Try again.'));
        return;
      }
      store.set((state) => ({ connections: state.connections.filter((shown) => shown.id !== connection.id) }));
      toast(`${connection.name} is disconnected. What it saved stays.`);
    },
  };
}
