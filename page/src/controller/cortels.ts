// Moving between cortels: switching to another, adding one, leaving a company's. Each move loads
// everything again and starts the controller over on the new cortel's data.
import { refusalOr } from './failures';
import type { CortelKind } from '../api/records';
import { toast } from '../kit/toast';
import { CORTEL_KEY, loadCortel } from './loader';
import { goTo } from '../kit/router';
import { type Guard, Refused } from './guard';
import type { Ctx } from './types';

function remember(id: string): void {
  try {
    localStorage.setItem(CORTEL_KEY, id);
  } catch {
    // Without storage the next start opens the service's current cortel, which is this one.
  }
}

/** Loads the cortel the session names now and starts over on it; `hash` is where to go then. */
/** Loads the cortel moved to and shows it; false when it could not be loaded (which is said). */
async function move(ctx: Ctx, sentence: string, hash?: string): Promise<boolean> {
  let data;
  try {
    data = await loadCortel(ctx.client);
  } catch (error) {
    console.error('Could not read this cortel after the move', error);
    toast.error(`${sentence}, but Quillon couldn’t load it.`, {
      action: { label: 'Retry', onClick: () => void move(ctx, sentence, hash) },
    });
    return false;
  }
  if (hash !== undefined) {
    goTo(hash);
    ctx.reload(data);
  } else {
    ctx.reload(data);
    goTo('#/home');
  }
  return true;
}

export function cortelActions(ctx: Ctx, guard: Guard) {
  return {
    async switchCortel(id: string): Promise<void> {
      const refusal = await guard('switching cortels');
      if (refusal) {
        toast(refusal.sentence);
        return;
      }
      let session;
      try {
        session = await ctx.client.call('switchCortel', { body: { cortelId: id } });
      } catch (error) {
        console.error('Could not switch cortels', error);
        toast.error(refusalOr(error, 'That didn’t work. Try again.'));
        return;
      }
      remember(session.cortel.id);
      await move(ctx, `You switched to ${session.cortel.name}`);
    },

    /** Rejects with the guard's sentence (a `Refused`) or the service's failure. */
    async addCortel(kind: CortelKind, name?: string): Promise<void> {
      const refusal = await guard('adding a cortel');
      if (refusal) throw new Refused(refusal.sentence);
      const session = await ctx.client.call('createCortel', {
        body: { kind, region: 'us', separate: true, ...(kind === 'company' ? { name } : {}) },
      });
      remember(session.cortel.id);
      await move(ctx, `You added ${session.cortel.name}`, kind === 'company' ? '#/settings/company/members' : undefined);
    },

    async leaveCortel(): Promise<void> {
      const refusal = await guard('leaving this cortel');
      if (refusal) {
        toast(refusal.sentence);
        return;
      }
      const left = ctx.store.get().session.cortel.name;
      let session;
      try {
        session = await ctx.client.call('leaveCortel');
      } catch (error) {
        console.error('Could not leave the cortel', error);
        toast.error(refusalOr(error, 'You are still in this cortel. Try again.'));
        return;
      }
      remember(session.cortel.id);
      // Leaving is the one move that says so once it worked: the person is sent elsewhere and
      // the cortel they were in is gone from the list.
      if (await move(ctx, `You left ${left}`)) toast.success(`You left ${left}`);
    },

    /** Loads everything again and starts over on it. */
    async reloadAll(): Promise<void> {
      ctx.reload(await loadCortel(ctx.client));
    },
  };
}
