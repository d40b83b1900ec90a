// Switching, adding or leaving a cortel, and signing out, all drop what this window holds of the
// current cortel. What would be lost with it (the window's recording) is asked first, through a
// guard its slice gives the controller.

export interface GuardRefusal {
  sentence: string;
  /** Only on the web site: the meeting that is still saving lives in this page alone. */
  web: boolean;
}

/** Why `doing` ("switching cortels", "signing out", …) must wait, or null when it may go on. */
export type Guard = (doing: string) => Promise<GuardRefusal | null>;

/** An error that carries the guard's sentence, for callers that show a thrown error's text. */
export class Refused extends Error {
  override readonly name = 'Refused';
}
