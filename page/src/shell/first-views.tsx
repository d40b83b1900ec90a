// The lines of the table of features that the main window may show before anyone is signed in:
// the sign-in screen (the session gate's slot) and the first run, each loaded when first drawn or
// preloaded, and the browser sign-in, which the main window's root keeps for the window's life.
// The session gate and the main root take them from here, so that the window's first view needs
// none of the rest of the table, which loads with the signed-in window (`features.tsx` shares
// these lines).
import type { ComponentType } from 'react';
import type { FirstRunRootProps } from '../features/onboarding/FirstRunRoot';
import { BrowserSignIn } from '../features/signin/browser-sign-in';
import { toast } from '../kit/toast';
import { lazyView } from './lazy-view';

/** A view of a feature that loads when first drawn (or preloaded). */
export function view<M, K extends keyof M>(load: () => Promise<M>, name: K) {
  type Props = M[K] extends ComponentType<infer P> ? P & object : never;
  return lazyView<Props>(async () => (await load())[name] as ComponentType<Props>);
}

/** The first run, with the desktop set-up, the connect flow and the sign-up form handed in. */
async function firstRunRoot() {
  const [{ FirstRunRoot: FirstRunSteps }, { SetupWizard }, { connectApp }, { EmailCodeForm }, { InviteOnlyNotice }] = await Promise.all([
    import('../features/onboarding/FirstRunRoot'),
    import('../features/setup/SetupWizard'),
    import('../features/apps/connect'),
    import('../features/signin/EmailCodeForm'),
    import('../features/signin/notices'),
  ]);
  return {
    FirstRunRoot: (props: Omit<FirstRunRootProps, 'wizard' | 'connect' | 'codeForm' | 'inviteOnly'>) => (
      <FirstRunSteps
        {...props}
        wizard={SetupWizard}
        connect={(client, app) => connectApp(client, app, (message) => toast.error(message))}
        codeForm={EmailCodeForm}
        inviteOnly={InviteOnlyNotice}
      />
    ),
  };
}

export const SignInScreen = view(() => import('../features/signin/SignInScreen'), 'SignInScreen');
export const FirstRunRoot = view(firstRunRoot, 'FirstRunRoot');

/** Loads the view the window shows right after the session check when nobody is signed in: the
 * first run in its own window (`?onboarding`), else the sign-in. The first run opens only as a
 * page of its own, so the sign-in's window never draws it. */
export function preloadFirst(search: string = window.location.search): Promise<unknown> {
  return new URLSearchParams(search).has('onboarding') ? FirstRunRoot.preload() : SignInScreen.preload();
}

export { BrowserSignIn };
