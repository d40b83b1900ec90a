// What the window's recording holds up: switching, adding or leaving a cortel waits while a
// recording runs or is still being saved, through the controller as the main window makes it.
import { describe, expect, test, vi } from 'vitest';
import { useController } from '../../../tests/unit/controller-rig';
import type { AppHost } from '../../bridge/host';
import { claim, recoveryBegin } from './counters';

vi.mock('../../kit/toast', () => import('../../../tests/unit/toast-record'));

const rig = useController();
const { controllerWith, said } = rig;

describe('the guard', () => {
  const pending = (count: number | Error): AppHost => ({
    capture: {
      liveAudio: false,
      start: async () => {
        throw new Error('unused');
      },
      pending: async () => {
        if (count instanceof Error) throw count;
        return count;
      },
      unsent: async () => 0,
      held: async () => false,
      attach: async () => [],
    },
  });

  test.each([
    { name: 'a running recording', set: { phase: 'on' as const }, host: pending(0), said: 'Stop the recording before switching cortels.' },
    { name: 'a recording being worked on', set: { phase: 'processing' as const }, host: pending(0), said: 'Quillon is still working on your recording. Try switching cortels again when it is done.' },
    { name: 'a recovery finishing a recording', recovery: 1, host: pending(0), said: 'Quillon is finishing a recording from before it closed.' },
    { name: 'a meeting still uploading on the web', uploads: 1, host: {}, said: 'Quillon is still saving your last meeting. Keep this page open, and try switching cortels again when it is done.' },
    { name: 'a recording the desktop still saves', host: pending(2), said: 'Quillon is still saving your last recording. Try switching cortels again when it is done.' },
    { name: 'a desktop that cannot say', host: pending(new Error('no answer')), said: 'Quillon couldn’t check whether a recording is still being saved. Try switching cortels again.' },
  ])('$name keeps the cortel', async ({ set, recovery, uploads, host, said: sentence }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { fake, store, view } = controllerWith({}, host);
    if (set) store.set((state) => ({ rec: { ...state.rec, ...set } }));
    for (let n = 0; n < (recovery ?? 0); n++) recoveryBegin().finishing();
    for (let n = 0; n < (uploads ?? 0); n++) claim(`meeting-${n}`);
    await view().switchCortel(rig.data.session.cortels[1]!.id);
    expect(said()).toEqual([sentence]);
    expect(fake.named('switchCortel')).toEqual([]);
  });

  test('a recovery still looking holds the switch until it has looked, and one that finds nothing lets it go on', async () => {
    const { fake, view } = controllerWith({}, pending(0));
    const looking = recoveryBegin();
    const switching = view().switchCortel(rig.data.session.cortels[1]!.id);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fake.named('switchCortel')).toEqual([]);
    looking.end();
    await switching.catch(() => {});
    expect(fake.named('switchCortel')).toHaveLength(1);
    expect(said()).not.toContain('Quillon is finishing a recording from before it closed.');
  });

  test('adding a cortel while a recording is open throws the sentence for the dialog', async () => {
    const { view } = controllerWith();
    view().recordingControls.current = { stop: async () => {}, recordingId: null };
    await expect(view().addCortel('personal')).rejects.toThrow('Stop the recording before adding a cortel.');
  });
});
