// Answering To check: keep, fix or remove an item, keep a group (but the items removed from it),
// settle two things that don't match, and keep or remove a file gone from a watched folder.
import type * as r from '../../../page/src/api/records';
import { type Call, type Handlers, signedIn } from '../call';
import type { CortelContent, Wire } from '../fixtures';
import { refuse } from '../http';
import { contentOf, waitingCount } from '../world';
import { didItem } from '../getting-started';
import type { RouteName } from '../../../page/src/api/routes';

type Memory = Wire<typeof r.Memory>;
type Decision = Wire<typeof r.ReviewResult>['decision'];

function contentFor<N extends RouteName>(call: Call<N>): CortelContent {
  return contentOf(call.world, signedIn(call).cortelId);
}

/** The answer to a decision; the decision that leaves nothing waiting empties the person's To check. */
function result<N extends RouteName>(call: Call<N>, content: CortelContent, id: string, decision: Decision, memories: Memory[], removed?: number) {
  const remaining = waitingCount(content);
  if (remaining === 0) didItem(call.world, signedIn(call).personId, 'to_check');
  return { id, decision, memories, remaining, ...(removed === undefined ? {} : { removed }) };
}

/** Saves a guessed memory as kept, with new wording when given. */
function kept(content: CortelContent, memory: Memory, text?: string): Memory {
  const saved: Memory = { ...memory, state: 'active', ...(text === undefined ? {} : { text }) };
  content.memories.unshift(saved);
  return saved;
}

function take<T extends { id: string }>(list: T[], id: string): T | undefined {
  const at = list.findIndex((entry) => entry.id === id);
  return at < 0 ? undefined : list.splice(at, 1)[0];
}

const ANSWERED = () => refuse(404, 'not_found', 'That isn’t waiting in To check any more.');

export const reviewHandlers: Handlers = {
  keepReview: (call) => {
    const content = contentFor(call);
    const { id } = call.params;
    const item = take(content.review, id);
    if (item) return result(call, content, id, 'keep', [kept(content, item.memory)]);
    if (take(content.removedFiles, id)) return result(call, content, id, 'keep', []);
    throw ANSWERED();
  },

  fixReview: (call) => {
    const content = contentFor(call);
    const item = take(content.review, call.params.id);
    if (!item) throw ANSWERED();
    return result(call, content, item.id, 'fix', [kept(content, item.memory, call.body.text)]);
  },

  removeReview: (call) => {
    const content = contentFor(call);
    const { id } = call.params;
    if (take(content.review, id)) return result(call, content, id, 'remove', []);
    const file = take(content.removedFiles, id);
    if (!file) throw ANSWERED();
    content.memories = content.memories.filter((memory) => memory.source.id !== file.source.id);
    return result(call, content, id, 'remove', [], file.items);
  },

  keepAllReview: (call) => {
    const content = contentFor(call);
    const group = take(content.groups, call.params.id);
    if (!group) throw ANSWERED();
    const except = new Set(call.body.except ?? []);
    const saved = group.items.filter((memory) => !except.has(memory.id)).map((memory) => kept(content, memory));
    return result(call, content, group.id, 'keep_all', saved);
  },

  resolveConflict: (call) => {
    const content = contentFor(call);
    const { id } = call.params;
    const conflict = take(content.conflicts, id);
    if (conflict) {
      const chosen = call.body.keep === 'old' ? [conflict.a] : call.body.keep === 'new' ? [conflict.b] : [conflict.a, conflict.b];
      return result(call, content, id, 'resolve', chosen);
    }
    const item = take(content.review, id);
    if (!item) throw ANSWERED();
    return result(call, content, id, 'resolve', call.body.keep === 'old' ? [] : [kept(content, item.memory)]);
  },
};
