// To check over the app controller: keeping, removing and grouping what waits for the person.
import { describe, expect, test, vi } from 'vitest';
import { refused } from '../../../tests/unit/fake-client';
import { shellGroup } from '../../shell/loader';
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

  test('deciding the last item of a group sends the group once, and nothing when every item was removed', async () => {
    const groupOf = (id: number) => shellGroup({ ...rig.data.groups[0]!, id: uuid(id), items: [memory(uuid(1)), memory(uuid(2))] });
    const { fake, view } = controllerWith({ groups: [groupOf(10), groupOf(11)] });
    fake.answer('keepAllReview', () => ({}));
    await view().groupItem(uuid(10), 0, 'keep');
    await view().groupItem(uuid(10), 0, 'remove');
    await view().groupItem(uuid(11), 0, 'remove');
    await view().groupItem(uuid(11), 0, 'remove');
    expect(fake.named('keepAllReview').map((call) => call.args)).toEqual([{ params: { id: uuid(10) }, body: { except: [uuid(2)] } }]);
    expect(view().toCheckCount).toBe(view().checks.length + view().removedFiles.length);
  });
});
