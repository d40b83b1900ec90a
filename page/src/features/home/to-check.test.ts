// To check over the app controller: keeping, removing and grouping what waits for the person.
import { describe, expect, test, vi } from 'vitest';
import { refused } from '../../../tests/unit/fake-client';
import type { Meeting } from '../../api/records';
import { pageGroup, shellGroup } from '../../controller/to-check';
import { LEAVING_MS } from './to-check';
import { useController, uuid } from '../../../tests/unit/controller-rig';

vi.mock('../../kit/toast', () => import('../../../tests/unit/toast-record'));

const rig = useController();
const { memory, controllerWith, said } = rig;

describe('To check', () => {
  const item = (id: string, reason: 'inferred' | 'conflict') => ({ ...rig.data.checks[0]!, id, reason });

  test('a conflict kept sends "new", removed sends "old"; other items are kept or removed', async () => {
    vi.useFakeTimers();
    const checks = [item(uuid(1), 'conflict'), item(uuid(2), 'conflict'), item(uuid(3), 'inferred'), item(uuid(4), 'inferred')];
    const { fake, view } = controllerWith({ checks });
    for (const name of ['resolveConflict', 'keepReview', 'removeReview'] as const) fake.answer(name, () => ({}));
    await view().keep(uuid(1));
    await view().remove(uuid(2));
    await view().keep(uuid(3));
    await view().remove(uuid(4));
    expect(fake.calls.map((call) => [call.name, call.args.params?.id, call.args.body])).toEqual([
      ['resolveConflict', uuid(1), { keep: 'new' }],
      ['resolveConflict', uuid(2), { keep: 'old' }],
      ['keepReview', uuid(3), undefined],
      ['removeReview', uuid(4), undefined],
    ]);
  });

  test('a kept item animates out, then leaves its list with its toast; answering it twice sends once', async () => {
    vi.useFakeTimers();
    const { fake, view } = controllerWith({ checks: [item(uuid(1), 'inferred')] });
    fake.answer('keepReview', () => ({}));
    const kept = view().kept;
    const answering = view().keep(uuid(1));
    void view().keep(uuid(1));
    expect(view().leaving).toEqual([uuid(1)]);
    expect(view().kept).toBe(kept + 1);
    await answering;
    await vi.advanceTimersByTimeAsync(LEAVING_MS);
    expect(view().checks).toEqual([]);
    expect(view().leaving).toEqual([]);
    expect(said()).toEqual(['Kept. Your AI tools can use it now.']);
    expect(fake.named('keepReview')).toHaveLength(1);
  });

  test('a failed answer brings the entry back where it was, takes back the count and reads To check again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.useFakeTimers();
    const checks = [item(uuid(1), 'inferred'), item(uuid(2), 'inferred')];
    const { fake, view } = controllerWith({ checks });
    let refuse: (error: unknown) => void = () => {};
    fake.answer('keepReview', () => new Promise((_, reject) => (refuse = reject)));
    fake.answer('listReview', () => ({ items: checks, groups: [], conflicts: [], count: 2 }));
    const kept = view().kept;
    const answering = view().keep(uuid(1));
    await vi.advanceTimersByTimeAsync(LEAVING_MS);
    expect(view().checks.map((entry) => entry.id)).toEqual([uuid(2)]);
    refuse(refused(500, 'keepReview'));
    await answering;
    await vi.advanceTimersByTimeAsync(0);
    expect(view().checks.map((entry) => entry.id)).toEqual([uuid(1), uuid(2)]);
    expect(view().kept).toBe(kept);
    expect(said()).toEqual(['Kept. Your AI tools can use it now.', 'That didn’t work. It’s still in To check; try again.']);
    expect(fake.named('listReview')).toHaveLength(1);
  });

  test('keeping a group where two of five were removed keeps three and names the two', async () => {
    const group = shellGroup({ ...rig.data.groups[0]!, id: uuid(10), items: [1, 2, 3, 4, 5].map((n) => memory(uuid(n))) });
    const { fake, view } = controllerWith({ groups: [group] });
    fake.answer('keepAllReview', () => ({}));
    await view().groupItem(uuid(10), 0, 'remove');
    await view().groupItem(uuid(10), 0, 'remove');
    const kept = view().kept;
    await view().keepAll(uuid(10));
    expect(fake.named('keepAllReview').map((call) => call.args)).toEqual([
      { params: { id: uuid(10) }, body: { except: [uuid(1), uuid(2)] } },
    ]);
    expect(view().kept).toBe(kept + 3);
    expect(view().groups).toEqual([]);
    expect(said()).toEqual(['Kept all 3. Your AI tools can use them now.']);
  });

  test('a removed item says so without an undo that no route could carry out', async () => {
    vi.useFakeTimers();
    const { fake, view } = controllerWith({ checks: [item(uuid(1), 'inferred')] });
    fake.answer('removeReview', () => ({}));
    await view().remove(uuid(1));
    await vi.advanceTimersByTimeAsync(LEAVING_MS);
    expect(said()).toEqual(['Removed.']);
  });

  test('a refused "Keep all" puts back the group, the count and what the chat said of it', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const group = shellGroup({ ...rig.data.groups[0]!, id: uuid(10), items: [1, 2].map((n) => memory(uuid(n))) });
    const { fake, view, store } = controllerWith({ groups: [group] });
    const entry = { id: 7, k: 'ingest' as const, label: 'notes.zip', app: 'file', job: null, uploaded: null, groupId: uuid(10) };
    store.set({ chat: [entry] });
    fake.answer('keepAllReview', () => Promise.reject(refused(500, 'keepAllReview')));
    fake.answer('listReview', () => ({ items: [], groups: [], conflicts: [], count: 0 }));
    const kept = view().kept;
    await view().keepAll(uuid(10));
    expect(view().kept).toBe(kept);
    expect(view().groups.map((shown) => shown.id)).toEqual([uuid(10)]);
    expect(view().chat).toEqual([entry]);
  });

  test('deciding the last item of a group sends the group once, leaving out the removed ones, also when every item was removed', async () => {
    const groupOf = (id: number) => shellGroup({ ...rig.data.groups[0]!, id: uuid(id), items: [memory(uuid(1)), memory(uuid(2))] });
    const { fake, view } = controllerWith({ groups: [groupOf(10), groupOf(11)] });
    fake.answer('keepAllReview', () => ({}));
    await view().groupItem(uuid(10), 0, 'keep');
    await view().groupItem(uuid(10), 0, 'remove');
    await view().groupItem(uuid(11), 0, 'remove');
    await view().groupItem(uuid(11), 0, 'remove');
    expect(fake.named('keepAllReview').map((call) => call.args)).toEqual([
      { params: { id: uuid(10) }, body: { except: [uuid(2)] } },
      // Otherwise the service would list them again at the next read.
      { params: { id: uuid(11) }, body: { except: [uuid(1), uuid(2)] } },
    ]);
    expect(view().toCheckCount).toBe(view().checks.length + view().removedFiles.length);
  });

  test('a group the service still lists comes back when its last answer fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const served = { ...rig.data.groups[0]!, id: uuid(10), items: [memory(uuid(1))] };
    const { fake, view } = controllerWith({ groups: [shellGroup(served)] });
    fake.answer('keepAllReview', () => Promise.reject(refused(500, 'keepAllReview')));
    fake.answer('listReview', () => ({ items: [], groups: [served], conflicts: [], count: 1 }));
    await view().groupItem(uuid(10), 0, 'remove');
    await vi.waitFor(() => expect(view().groups.map((group) => group.id)).toEqual([uuid(10)]));
  });

  describe('groups only the page holds are answered through the routes of their items', () => {
    const REC = uuid(40);
    /** A meeting's note as it arrives while this window records: one decision the service keeps, one
     * it does not, and one action item; with or without the service's To check group. */
    const note = (toCheckGroupId: string | null) =>
      ({
        recordingId: REC,
        title: 'Pricing call',
        decisions: [
          { text: 'Prices rise in May.', atMs: null, memoryId: uuid(41) },
          { text: 'Trial stays at 14 days.', atMs: null, memoryId: null },
        ],
        actions: [{ text: 'Send the new sheet', owner: 'Ines', due: 'Friday' }],
        area: rig.data.groups[0]!.area,
        project: null,
        toCheckGroupId,
        hoursUsedPercent: null,
      }) as unknown as Meeting;
    const sent = (calls: { name: string; args: { params?: Record<string, unknown>; body?: unknown } }[]) =>
      calls.filter((call) => call.name !== 'listReview').map((call) => [call.name, call.args.params?.id, call.args.body]);

    // The last column is how many the service kept: only its own decision counts.
    test.each([
      ['“Keep all” on a meeting’s note', null, [['keepAll']], [['keepReview', uuid(41), undefined]], 1],
      [
        'a meeting’s note decided item by item',
        null,
        [['item', 'remove'], ['item', 'keep'], ['item', 'keep']],
        [['removeReview', uuid(41), undefined]],
        0,
      ],
      [
        '“Keep all” on a meeting’s note that has its To check group, but one decision removed',
        uuid(42),
        [['item', 'remove'], ['keepAll']],
        [['keepAllReview', uuid(42), { except: [uuid(41)] }]],
        0,
      ],
      [
        'the last item of a meeting’s To check group, the action item removed',
        uuid(42),
        [['item', 'keep'], ['item', 'keep'], ['item', 'remove']],
        [['keepAllReview', uuid(42), { except: [] }]],
        1,
      ],
    ] as const)('%s sends only ids the service holds', async (_, groupId, steps, expected, keptThere) => {
      const { fake, view } = controllerWith({ groups: [] });
      for (const name of ['keepReview', 'removeReview', 'keepAllReview'] as const) fake.answer(name, () => ({}));
      view().addLiveNote(note(groupId));
      const id = view().groups[0]!.id;
      const kept = view().kept;
      for (const [step, decision] of steps) {
        if (step === 'keepAll') await view().keepAll(id);
        else await view().groupItem(id, 0, decision!);
      }
      expect(sent(fake.calls)).toEqual(expected);
      expect(view().groups).toEqual([]);
      expect(view().kept).toBe(kept + keptThere);
    });

    /** A meeting's note with these decisions (the service's memory ids, null for none) and
     * this many action items. */
    const meeting = (memoryIds: (string | null)[], actions: number) =>
      ({
        ...note(null),
        decisions: memoryIds.map((memoryId, at) => ({ text: `Decision ${at + 1}.`, atMs: null, memoryId })),
        actions: Array.from({ length: actions }, (_, at) => ({ text: `Do ${at + 1}`, owner: 'Ines', due: 'Friday' })),
      }) as Meeting;

    test.each([
      ['a meeting where nothing was found', [], 0, null, 0, []],
      ['a meeting with only action items, which live in its note alone', [], 2, null, 0, []],
      ['a decision the service did not keep, and an action item', [null], 1, null, 0, []],
      ['one decision and one action item', [uuid(41)], 1, 'From a recording · 1 decision, 1 action item', 1, ['Kept. Your AI tools can use it now.']],
      [
        'two decisions, one the service did not keep, and two action items',
        [uuid(41), null],
        2,
        'From a recording · 2 decisions, 2 action items',
        1,
        ['Kept. Your AI tools can use it now.'],
      ],
      [
        'three decisions and three action items',
        [uuid(41), uuid(42), uuid(43)],
        3,
        'From a recording · 3 decisions, 3 action items',
        3,
        ['Kept all 3. Your AI tools can use them now.'],
      ],
    ] as const)('%s: To check shows what can be kept, and “Keep all” says only what was kept', async (_, memoryIds, actions, detail, kept, toasts) => {
      const { fake, view } = controllerWith({ groups: [] });
      fake.answer('keepReview', () => ({}));
      const before = view().kept;
      view().addLiveNote(meeting([...memoryIds], actions));
      expect(view().liveNotes[REC]).toBeDefined();
      expect(view().groups.map((group) => group.detail)).toEqual(detail === null ? [] : [detail]);
      if (detail === null) return;
      await view().keepAll(view().groups[0]!.id);
      expect(view().kept).toBe(before + kept);
      expect(said()).toEqual(toasts);
    });

    test('a meeting’s note whose group was kept already does not bring it back', async () => {
      const { fake, view } = controllerWith({ groups: [] });
      fake.answer('keepAllReview', () => ({}));
      view().addLiveNote(note(uuid(42)));
      await view().keepAll(uuid(42));
      view().addLiveNote(note(uuid(42)));
      expect(view().groups).toEqual([]);
    });

    test('an upload that came without a To check group keeps its items one by one, and one refused comes back alone', async () => {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      const group = pageGroup({ ...rig.data.groups[0]!, id: uuid(50), items: [1, 2].map((n) => memory(uuid(n))) }, null);
      const { fake, view } = controllerWith({ groups: [group] });
      fake.answer('keepReview', ({ params }) => (params?.id === uuid(2) ? Promise.reject(refused(500, 'keepReview')) : {}));
      fake.answer('listReview', () => ({ items: [], groups: [], conflicts: [], count: 0 }));
      const kept = view().kept;
      await view().keepAll(uuid(50));
      expect(fake.named('keepReview').map((call) => call.args.params?.id)).toEqual([uuid(1), uuid(2)]);
      expect(fake.named('keepAllReview')).toEqual([]);
      expect(view().groups.map((shown) => shown.left.map((item) => item.id))).toEqual([[uuid(2)]]);
      expect(view().kept).toBe(kept + 1);
    });
  });

  test('a group being kept stays out when an app’s sync reads To check before the answer, and a second press sends nothing', async () => {
    vi.useFakeTimers();
    const served = { ...rig.data.groups[0]!, id: uuid(10), items: [1, 2].map((n) => memory(uuid(n))) };
    const connector = rig.data.connectors[0]!;
    const { fake, view } = controllerWith({ groups: [shellGroup(served)], connectors: [{ ...connector, status: 'syncing' }] });
    let answer: (value: unknown) => void = () => {};
    fake.answer('keepAllReview', () => new Promise((resolve) => (answer = resolve)));
    fake.answer('listReview', () => ({ items: [], groups: [served], conflicts: [], count: 2 }));
    fake.answer('listConnectors', () => ({ connectors: [{ ...connector, status: 'ok' }] }));
    const keeping = view().keepAll(uuid(10));
    void view().keepAll(uuid(10));
    const following = view().followSyncing();
    await vi.advanceTimersByTimeAsync(3000); // an app that syncs is read again every 3 s
    await following;
    expect(fake.named('listReview')).toHaveLength(1);
    expect(view().groups).toEqual([]);
    answer({});
    await keeping;
    expect(fake.named('keepAllReview')).toHaveLength(1);
    expect(said()[0]).toBe('Kept all 2. Your AI tools can use them now.');
  });

  test('a group being kept stays out of To check when a window focus reads it again before the answer', async () => {
    const group = shellGroup({ ...rig.data.groups[0]!, id: uuid(10), items: [1, 2].map((n) => memory(uuid(n))) });
    const { fake, view } = controllerWith({ groups: [group] });
    let answer: (value: unknown) => void = () => {};
    fake.answer('keepAllReview', () => new Promise((resolve) => (answer = resolve)));
    fake.answer('listReview', () => ({ items: [], groups: [{ ...rig.data.groups[0]!, id: uuid(10), items: [1, 2].map((n) => memory(uuid(n))) }], conflicts: [], count: 2 }));
    const keeping = view().keepAll(uuid(10));
    await view().readToCheck();
    expect(view().groups).toEqual([]);
    answer({});
    await keeping;
    await view().readToCheck();
    expect(view().groups).toEqual([]);
  });
});
