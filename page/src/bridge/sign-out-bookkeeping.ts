// Telling the desktop program that nobody is signed in any more. The program holds back
// automatic capture and takes the AI tools' keys away when it hears it, so it must hear it at
// least once, even when the window closes before the program answered: two marks in the
// window's storage (they outlive the program) say what may still be owed.
//
//   unsaved       set while a sign-out is being passed on, until the program accepted it; the
//                 next sign-in notice passes "ended" first
//   unconfirmed   set from the Sign out press until the service confirmed it, or until the
//                 program was told "unconfirmed"
//
// Every call of "sources_signed_in" and "sources_signed_out" runs on the page's serial queue,
// so the program hears them one at a time and in the order asked.
import { serialQueue } from './serial-queue';
import type { Native } from './native';
import type { SignedOutHow } from './records';

export const UNSAVED_MARK = 'qv.desktop.sign-out.unsaved';
export const UNCONFIRMED_MARK = 'qv.desktop.sign-out.unconfirmed';

/** What the bookkeeping needs of the window's storage. */
export type Marks = Pick<Storage, 'getItem' | 'setItem'>;

/** What the bookkeeping needs of the bridge object. */
export type SignOutTeller = Pick<Native, 'sourcesSignedOut'>;

/** A mark is set by "1" and cleared by the empty text (never removed); any other text counts as set. */
export function setMark(store: Marks, key: string, on: boolean): void {
  try {
    store.setItem(key, on ? '1' : '');
  } catch (error) {
    console.error('Quillon could not note, in this window, that no one is signed in', error);
  }
}

export function markSet(store: Marks, key: string): boolean {
  try {
    return Boolean(store.getItem(key));
  } catch {
    return false;
  }
}

/** The stop functions of the sign-in notices still trying, for the whole page. */
export const pendingNotices = new Set<() => void>();

async function tellUnconfirmed(native: SignOutTeller, store: Marks): Promise<void> {
  await native.sourcesSignedOut('unconfirmed');
  setMark(store, UNCONFIRMED_MARK, false);
}

/** Passes a sign-out on. A step of the serial queue: call it only from a step already on it. */
export async function tellSignedOut(native: SignOutTeller, store: Marks, how: SignedOutHow): Promise<void> {
  setMark(store, UNSAVED_MARK, true);
  if (how === 'ended' && markSet(store, UNCONFIRMED_MARK)) {
    try {
      await tellUnconfirmed(native, store);
    } catch (error) {
      console.error('Quillon could not save that a sign-out was not confirmed by the server', error);
    }
  }
  await native.sourcesSignedOut(how);
  // Only an accepted sign-out is settled; otherwise the next sign-in passes "ended" again.
  setMark(store, UNSAVED_MARK, false);
}

/** Nobody is signed in here any more: stops every notice still trying, then tells the program. */
export function signOutHere(native: SignOutTeller, store: Marks, how: SignedOutHow): Promise<void> {
  // Stopped before the step is queued, so a notice waiting in the queue finds itself stopped.
  const stops = [...pendingNotices];
  pendingNotices.clear();
  for (const stop of stops) stop();
  return serialQueue(() => tellSignedOut(native, store, how)).catch((error: unknown) =>
    console.error('Quillon is paused on this computer, but could not save that no one is signed in', error),
  );
}

/** The person pressed Sign out. */
export function signingOut(native: SignOutTeller, store: Marks): Promise<void> {
  setMark(store, UNCONFIRMED_MARK, true);
  return signOutHere(native, store, 'pressed');
}

/** The service answered the Sign out press (true), or did not in time (false). */
export function signOutAnswered(native: SignOutTeller, store: Marks, confirmed: boolean): Promise<void> {
  if (confirmed) {
    setMark(store, UNCONFIRMED_MARK, false);
    return Promise.resolve();
  }
  return serialQueue(() => tellUnconfirmed(native, store)).catch((error: unknown) =>
    console.error('Quillon could not save that the server did not confirm Sign out', error),
  );
}
