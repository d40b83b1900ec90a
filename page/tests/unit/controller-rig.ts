// The app controller as the signed-in main window makes it: the cortel's data as the loopback
// service serves it, the features' slices from the shell's table, and a client whose
// answers each test writes. A test file calls `useController()` once at its top, and mocks the
// kit's toasts with the recording stand-in:
//   vi.mock('../../kit/toast', () => import('../../../tests/unit/toast-record'));
import { afterEach, beforeAll, vi } from 'vitest';
import { makeClient } from '../../src/api/client';
import { desktopFetch, SESSION_KEY } from '../../src/api/desktop';
import type { Memory } from '../../src/api/records';
import { makeController } from '../../src/controller/controller';
import type { ConnectOpener } from '../../src/controller/types';
import type { AppHost } from '../../src/bridge/host';
import { type CortelData, loadCortel } from '../../src/controller/loader';
import { resetRecordingWork } from '../../src/domain/recording/counters';
import { mainWindow } from '../../src/shell/features';
import type { SliceKey } from '../../src/controller/slice';
import { fakeClient } from './fake-client';
import { useLoopback } from './loopback';
import { MemoryStore } from './memory-store';
import { toasts } from './toast-record';

export const uuid = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;

const everySlice = mainWindow.slices.map((slice) => slice.key as SliceKey);

export function useController() {
  const loopback = useLoopback();
  let data: CortelData;

  beforeAll(async () => {
    const store = new MemoryStore();
    store.setItem(SESSION_KEY, await loopback.tokenFor());
    data = await loadCortel(makeClient({ baseUrl: loopback.apiUrl, fetch: desktopFetch(store) }));
  });

  afterEach(() => {
    toasts.length = 0;
    resetRecordingWork();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  /** A memory like the cortel's first, under another id. */
  function memory(id: string): Memory {
    const first = data.memories[0]!;
    return { ...first, id };
  }

  function controllerWith(change: Partial<CortelData> = {}, host: AppHost = {}, opener?: ConnectOpener) {
    const fake = fakeClient();
    const reloads: CortelData[] = [];
    const controller = makeController({
      features: mainWindow,
      client: fake.client,
      data: { ...data, ...change },
      host,
      reload: (next) => reloads.push(next),
      ...(opener ? { opener } : {}),
      chatOpen: false,
    });
    // The tests read every slice at once, as one record beside the loaded data.
    const view = () => controller.withSlices(controller.store.get(), everySlice);
    return { fake, controller, store: controller.store, view, reloads };
  }

  return {
    loopback,
    /** The cortel's data as the loopback service served it, once loaded. */
    get data() {
      return data;
    },
    memory,
    controllerWith,
    /** The features' slices as the main window composes them. */
    features: mainWindow,
    /** What the toasts said since the test began. */
    said: () => toasts.map((entry) => entry.message),
  };
}
