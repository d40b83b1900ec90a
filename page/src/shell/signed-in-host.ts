// The signed-in host of the main window: for as long as the signed-in window is shown, the
// sign-in notice tells the desktop program who is signed in; when the window goes away, the
// notice stops and the program hears that nobody is. What else runs for the signed-in person
// waits for the notice's `ready` and joins here.
import type { ApiClient } from '../api/client';
import { SignInNotice, type NoticeNative } from './sign-in-notice';
import type { Marks } from './sign-out-bookkeeping';

/** Starts the signed-in host; the function it gives stops it. */
export function whileSignedIn(client: ApiClient, native: NoticeNative, store: Marks): () => void {
  const notice = new SignInNotice(client, native, store, () => {});
  return () => notice.stop();
}
