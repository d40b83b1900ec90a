// Signing out from the main window. On the desktop the window signs out here at once and then
// gives the service five seconds to confirm; on the web site it waits for the service.
import { toast } from '../kit/toast';
import type { Guard } from './guard';
import type { Ctx } from './types';

/** How long the desktop waits for the service to confirm a sign-out. */
export const SIGN_OUT_WAIT_MS = 5000;

const NOT_CONFIRMED = 'Signed out here. Quillon couldn’t reach the server, so you may still be signed in elsewhere.';

/** Whether `work` succeeded within `ms`: true, or the failure (a time-out is one too). */
function within(ms: number, work: Promise<unknown>): Promise<true | { failure: unknown }> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve({ failure: `no answer within ${ms} ms` }), ms);
    work
      .then(
        () => resolve(true),
        (failure: unknown) => resolve({ failure }),
      )
      .finally(() => clearTimeout(timer));
  });
}

export function signOutActions(ctx: Ctx, guard: Guard) {
  /** Leaves the signed-in window: the desktop's own way, or a fresh start of the page. */
  function leave(): void {
    if (ctx.host.signedOut) ctx.host.signedOut();
    else window.location.assign('/');
  }

  async function signOutNow(): Promise<void> {
    await ctx.host.signingOut?.();
    const answer = ctx.client.call('signOut');
    if (!ctx.host.signedOut) {
      try {
        await answer;
      } catch (error) {
        console.error('Quillon could not sign out on the server', error);
        toast.error('That did not work. Try again.');
        return;
      }
      leave();
      return;
    }
    // The window is signed out before the service answers: a session that ends here must not
    // wait on the network.
    leave();
    const outcome = await within(SIGN_OUT_WAIT_MS, answer);
    if (outcome === true) {
      await ctx.host.signOutAnswered?.(true);
      return;
    }
    console.error('Quillon could not sign out on the server', outcome.failure);
    toast.error(NOT_CONFIRMED);
    await ctx.host.signOutAnswered?.(false);
  }

  return {
    leave,
    async signOut(): Promise<void> {
      const refusal = await guard('signing out');
      if (!refusal) {
        await signOutNow();
        return;
      }
      if (!refusal.web) {
        toast(refusal.sentence);
        return;
      }
      toast(refusal.sentence, {
        action: {
          label: 'Sign out anyway',
          onClick: () =>
            toast('The meeting that’s still saving will be lost.', {
              action: { label: 'Sign out and lose it', onClick: () => void signOutNow() },
            }),
        },
      });
    },
  };
}
