// The page-wide signal that the session ended: the desktop API client fires "signed-out" here
// when the service refused the stored token, and the window's root starts again from sign-in.
export const SIGNED_OUT = 'signed-out';

export const sessionEnds = new EventTarget();

export function announceSignedOut(): void {
  sessionEnds.dispatchEvent(new Event(SIGNED_OUT));
}

/** Hears every end of the session until the returned function is called. */
export function onSignedOut(handler: () => void): () => void {
  sessionEnds.addEventListener(SIGNED_OUT, handler);
  return () => sessionEnds.removeEventListener(SIGNED_OUT, handler);
}
