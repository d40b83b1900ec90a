// Apps that sync and connecting them, over the app controller.
import { describe, expect, test, vi } from 'vitest';
import { appOf } from '../../api/catalogue';
import type { ConnectOpener, WindowOutcome } from '../../controller/types';
import { shellGroup } from '../../controller/to-check';
import { useController } from '../../../tests/unit/controller-rig';

vi.mock('../../kit/toast', () => import('../../../tests/unit/toast-record'));

const rig = useController();
const { memory, controllerWith, said } = rig;

describe('apps that sync', () => {
  test('an app that stays "syncing" for more than an hour is no longer followed', async () => {
    vi.useFakeTimers();
    const syncing = { ...rig.data.connectors[0]!, status: 'syncing' as const };
    const { fake, view } = controllerWith({ connectors: [syncing] });
    fake.answer('listConnectors', () => ({ connectors: [syncing] }));
    const following = view().followSyncing();
    await vi.advanceTimersByTimeAsync(3_600_000 + 10_000);
    await following;
    const asked = fake.named('listConnectors').length;
    expect(asked).toBe(1200);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fake.named('listConnectors')).toHaveLength(asked);
  });

  test('an app that finished says how it went and brings its new groups', async () => {
    vi.useFakeTimers();
    const syncing = { ...rig.data.connectors[0]!, status: 'syncing' as const, syncedAt: null };
    const { fake, view } = controllerWith({ connectors: [syncing], groups: [] });
    fake.answer('listConnectors', () => ({ connectors: [{ ...syncing, status: 'ok', syncedAt: rig.data.session.now, items: '4 pages' }] }));
    const group = { ...rig.data.groups[0]!, items: rig.data.groups[0]!.items.map((item) => memory(item.id)) };
    fake.answer('listReview', () => ({ items: [], groups: [group], conflicts: [], count: 0 }));
    const following = view().followSyncing();
    await vi.advanceTimersByTimeAsync(3000);
    await following;
    expect(said()).toEqual([`${appOf(syncing.app).name} is up to date. 4 pages brought in.`]);
    expect(view().groups.map((group) => group.serverId)).toEqual([rig.data.groups[0]!.id]);
  });

  test.each([
    { name: 'an app without a sign-in', app: 'drive', window: null, said: ['Google Drive is connected. Bringing it in…'], connected: true },
    { name: 'a signed-in app', app: 'notion', window: 'connect' as const, said: ['Notion is connected. Bringing it in…'], connected: true },
    { name: 'a closed sign-in window', app: 'notion', window: 'close' as const, said: [], connected: false },
    { name: 'a failed sign-in', app: 'slack', window: { type: 'denied', message: 'No' }, said: ['Slack didn’t connect. Try again.'], connected: false },
    {
      name: 'a failed sign-in to SharePoint',
      app: 'sharepoint',
      window: { type: 'denied', message: 'No' },
      said: ['SharePoint didn’t connect. SharePoint and Teams need a work or school Microsoft account.'],
      connected: false,
    },
  ])('connecting $name from the add sheet', async ({ app, window, said: sentences, connected }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const opened: string[] = [];
    const opener = async (token: string): Promise<WindowOutcome> => {
      opened.push(token);
      return window ?? 'close';
    };
    const { fake, store, view } = controllerWith({ connectors: [] }, {}, opener);
    store.set({ addOpen: true });
    const connector = { ...rig.data.connectors[0]!, app, status: 'ok' as const };
    fake.answer('startConnectorSession', () => ({ session: window === null ? null : { token: 't-1', expiresAt: rig.data.session.now } }));
    fake.answer('connectConnector', () => ({ connector, job: {} }));
    await view().connectApp(app);
    expect(opened).toEqual(window === null ? [] : ['t-1']);
    expect(said()).toEqual(sentences);
    expect(view().addOpen).toBe(false);
    expect(fake.named('connectConnector').map((call) => call.args.params)).toEqual(connected ? [{ id: app }] : []);
    expect(view().connectors.map((shown) => shown.app)).toEqual(connected ? [app] : []);
    expect(view().arrivals.map((arrival) => arrival.app)).toEqual(connected ? [app] : []);
  });

  test('updating an app names the app to the service and says how it went', async () => {
    const before = { ...rig.data.connectors[0]!, status: 'ok' as const, syncedAt: null };
    const { fake, view } = controllerWith({ connectors: [before] });
    const after = { ...before, syncedAt: rig.data.session.now, items: '4 pages' };
    fake.answer('syncConnector', () => ({ connector: after, job: {} }));
    await view().syncApp(before.app);
    const name = appOf(before.app).name;
    expect(fake.named('syncConnector').map((call) => call.args.params)).toEqual([{ id: before.app }]);
    expect(said()).toEqual([`Updating ${name}…`, `${name} is up to date. 4 pages brought in.`]);
    expect(view().connectors).toEqual([after]);
  });
});
