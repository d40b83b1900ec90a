// Answering what waits in To check. An answer goes to the service at once while its entry
// animates out; a failed answer brings the entry back and reads the list again.
import { ApiError } from '../../api/client';
import { toast } from '../../kit/toast';
import { type ShellGroup, shellGroup } from '../../controller/to-check';
import { keptSentence } from '../../domain/to-check/words';
import type { SliceCtx } from '../../controller/slice';
import type { ChatEntry } from '../../domain/chat-rows/chat-entry';
import type { ControllerState } from '../../controller/types';
import type { HomeState } from './slice';

/** How long an answered entry takes to animate out of its list. */
export const LEAVING_MS = 180;

const KEPT = 'Kept. Your AI tools can use it now.';
const FAILED = 'That didn’t work. It’s still in To check; try again.';
/** No route takes a removal back, so the toast offers no undo. */
const REMOVED = 'Removed.';

type Listed = 'checks' | 'removedFiles';

/** Puts `entries` not yet shown (nor being answered) in front of `shown`. */
function fresh<T extends { id: string }>(entries: T[], shown: T[], answering: Set<string>): T[] {
  const known = new Set(shown.map((entry) => entry.id));
  return [...entries.filter((entry) => !known.has(entry.id) && !answering.has(entry.id)), ...shown];
}

/** New groups go in front; items new to a group already shown join it. */
function mergeGroups(incoming: ShellGroup[], shown: ShellGroup[], answering: Set<string>): ShellGroup[] {
  const merged = shown.map((group) => {
    const server = incoming.find((candidate) => candidate.serverId === group.serverId);
    if (!server) return group;
    const known = new Set([...group.items.map((item) => item.id), ...group.removed]);
    const added = server.items.filter((item) => !known.has(item.id));
    if (added.length === 0) return group;
    return { ...group, items: [...group.items, ...added], left: [...group.left, ...added] };
  });
  return fresh(incoming, merged, answering);
}

/** The id a group is answered under: the service's, or the page's own for a group only the page holds. */
const groupKey = (group: ShellGroup) => group.serverId ?? group.id;

/** Whether an item id of the group names something the service keeps. */
const isOnServer = (group: ShellGroup) => (id: string) => group.items.some((item) => item.id === id && item.onServer);

export function toCheckActions(ctx: SliceCtx<HomeState, 'ask'>) {
  const { data: store, state: home, client, answering } = ctx;
  const { ask } = ctx.needs;

  async function readToCheck(): Promise<void> {
    try {
      const review = await client.call('listReview');
      store.set((state) => ({
        checks: fresh(review.items, state.checks, answering),
        groups: mergeGroups(review.groups.map(shellGroup), state.groups, answering),
        conflicts: fresh(review.conflicts, state.conflicts, answering),
        removedFiles: fresh(review.removedFiles ?? [], state.removedFiles, answering),
      }));
    } catch (error) {
      console.error('Quillon could not read To check again', error);
    }
  }

  /** Animates an entry out of its list; once out, says `said` (when given). */
  function animateOut(list: Listed, id: string, said?: string): void {
    answering.add(id);
    home.set((state) => ({ leaving: [...state.leaving, id] }));
    setTimeout(() => {
      home.set((state) => ({ leaving: state.leaving.filter((leaving) => leaving !== id) }));
      if (!answering.has(id)) return;
      store.set((state) => ({ [list]: state[list].filter((entry) => entry.id !== id) }) as Partial<ControllerState>);
      if (said) toast.success(said);
    }, LEAVING_MS);
  }

  /** The answer did not reach the service: the entry comes back where it was. */
  function bringBack<L extends Listed>(list: L, entry: ControllerState[L][number], index: number): void {
    answering.delete(entry.id);
    store.set((state) => {
      const entries = state[list] as ControllerState[L][number][];
      const back = entries.some((shown) => shown.id === entry.id)
        ? entries
        : [...entries.slice(0, index), entry, ...entries.slice(index)];
      return { [list]: back } as Partial<ControllerState>;
    });
    home.set((state) => ({ leaving: state.leaving.filter((leaving) => leaving !== entry.id) }));
  }

  function failed(error: unknown): void {
    console.error('Quillon could not save an answer in To check', error);
    toast.error(FAILED);
    void readToCheck();
  }

  /** Keeps what is left of a group but the items removed from it. A group the service holds is kept
   * in one request, a group only the page holds item by item; `refused` are the items not kept. */
  async function keepGroup(group: ShellGroup): Promise<{ refused: ShellGroup['left']; error?: unknown }> {
    const { serverId } = group;
    if (serverId !== null) {
      const except = group.removed.filter(isOnServer(group));
      try {
        await client.call('keepAllReview', { params: { id: serverId }, body: except.length > 0 ? { except } : {} });
        return { refused: [] };
      } catch (error) {
        return { refused: group.left, error };
      }
    }
    const sent = await Promise.allSettled(
      group.left.map((item) => (item.onServer ? client.call('keepReview', { params: { id: item.id } }) : Promise.resolve())),
    );
    const refused = group.left.filter((_, at) => sent[at]?.status === 'rejected');
    const error = sent.find((result) => result.status === 'rejected')?.reason as unknown;
    return { refused, error };
  }

  /** Answers one item of the list; `keeps` counts it as kept today. */
  async function answer(id: string, send: () => Promise<unknown>, keeps: boolean, said: string): Promise<void> {
    const { checks } = store.get();
    const index = checks.findIndex((entry) => entry.id === id);
    const item = checks[index];
    if (!item || answering.has(id)) return;
    animateOut('checks', id, said);
    if (keeps) home.set((state) => ({ kept: state.kept + 1 }));
    try {
      await send();
    } catch (error) {
      bringBack('checks', item, index);
      if (keeps) home.set((state) => ({ kept: state.kept - 1 }));
      failed(error);
    }
  }

  /** Keeps or removes an item; a conflict is settled by keeping its new or its old side. */
  const decide = (id: string, decision: 'keep' | 'remove') => {
    const conflict = store.get().checks.find((entry) => entry.id === id)?.reason === 'conflict';
    const send = () =>
      conflict
        ? client.call('resolveConflict', { params: { id }, body: { keep: decision === 'keep' ? 'new' : 'old' } })
        : client.call(decision === 'keep' ? 'keepReview' : 'removeReview', { params: { id } });
    return decision === 'keep' ? answer(id, send, true, KEPT) : answer(id, send, false, REMOVED);
  };

  return {
    readToCheck,

    keep: (id: string) => decide(id, 'keep'),

    remove: (id: string) => decide(id, 'remove'),

    fix: (id: string, text: string) => {
      home.set({ fixing: null });
      return answer(id, () => client.call('fixReview', { params: { id }, body: { text } }), true, KEPT);
    },

    async keepAll(groupId: string): Promise<void> {
      const { groups } = store.get();
      const index = groups.findIndex((group) => group.id === groupId);
      const group = groups[index];
      // The group leaves the list as it is answered, so a second press finds nothing to answer.
      if (!group) return;
      // Only what the service keeps counts as kept: a meeting's action items live in its note alone.
      const count = group.left.filter((item) => item.onServer).length;
      // The chat's entries of the group as they were, so a refusal can put back what they said.
      const keptBefore = new Map<number, ChatEntry>();
      answering.add(groupKey(group));
      home.set((state) => ({ kept: state.kept + count }));
      store.set((state) => ({ groups: state.groups.filter((shown) => shown.id !== groupId) }));
      ask.editChat((chat) =>
        chat.map((entry) => {
          if (entry.k !== 'ingest' || entry.groupId !== groupId) return entry;
          keptBefore.set(entry.id, entry);
          return { ...entry, kept: count };
        }),
      );
      if (count > 0) toast.success(keptSentence(count));
      const { refused, error } = await keepGroup(group);
      if (refused.length === 0) return;
      answering.delete(groupKey(group));
      const back = { ...group, left: refused };
      home.set((state) => ({ kept: state.kept - refused.filter((item) => item.onServer).length }));
      store.set((state) => ({
        groups: state.groups.some((shown) => shown.id === groupId)
          ? state.groups
          : [...state.groups.slice(0, index), back, ...state.groups.slice(index)],
      }));
      ask.editChat((chat) => chat.map((entry) => (entry.k === 'ingest' && keptBefore.has(entry.id) ? keptBefore.get(entry.id)! : entry)));
      failed(error);
    },

    async groupItem(groupId: string, index: number, decision: 'keep' | 'remove'): Promise<void> {
      const group = store.get().groups.find((shown) => shown.id === groupId);
      const item = group?.left[index];
      if (!group || !item) return;
      const decided: ShellGroup = {
        ...group,
        left: group.left.filter((_, at) => at !== index),
        removed: decision === 'remove' ? [...group.removed, item.id] : group.removed,
      };
      const last = decided.left.length === 0;
      if (last) answering.add(groupKey(group));
      if (decision === 'keep' && item.onServer) home.set((state) => ({ kept: state.kept + 1 }));
      store.set((state) => ({
        groups: last
          ? state.groups.filter((shown) => shown.id !== groupId)
          : state.groups.map((shown) => (shown.id === groupId ? decided : shown)),
      }));
      try {
        if (group.serverId === null) {
          // A group only the page holds: each of its items is answered on its own.
          if (item.onServer) await client.call(decision === 'keep' ? 'keepReview' : 'removeReview', { params: { id: item.id } });
        } else if (last) {
          // The last answer settles the group, also when every item was removed: the service
          // keeps none of those it is told to leave out, and no longer lists them.
          await client.call('keepAllReview', { params: { id: group.serverId }, body: { except: decided.removed.filter(isOnServer(group)) } });
        }
      } catch (error) {
        // The group the service still holds comes back with the read that follows.
        if (last) answering.delete(groupKey(group));
        failed(error);
      }
    },

    toggleGroup(groupId: string): void {
      store.set((state) => ({
        groups: state.groups.map((group) => (group.id === groupId ? { ...group, open: !group.open } : group)),
      }));
    },

    async resolve(id: string, keep: 'new' | 'old' | 'both'): Promise<void> {
      try {
        await client.call('resolveConflict', { params: { id }, body: { keep } });
      } catch (error) {
        failed(error);
        return;
      }
      store.set((state) => ({ conflicts: state.conflicts.filter((conflict) => conflict.id !== id) }));
      toast.success('Sorted. Saved as a decision with both sources.');
    },

    async decideFile(id: string, decision: 'keep' | 'remove'): Promise<void> {
      const { removedFiles } = store.get();
      const index = removedFiles.findIndex((file) => file.id === id);
      const file = removedFiles[index];
      if (!file || answering.has(id)) return;
      animateOut('removedFiles', id);
      try {
        const result =
          decision === 'keep'
            ? await client.call('keepReview', { params: { id } })
            : await client.call('removeReview', { params: { id } });
        if (decision === 'keep') toast.success('Kept. It stays in Quillon.');
        else if (result.removed === 0) toast('Nothing was removed. It’s still in Quillon.');
        else toast('Removed from Quillon and every AI tool.');
      } catch (error) {
        if (error instanceof ApiError && error.status === 409) {
          toast('This was already answered.');
          return;
        }
        bringBack('removedFiles', file, index);
        failed(error);
      }
    },
  };
}
