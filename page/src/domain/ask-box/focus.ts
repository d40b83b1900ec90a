// Putting the cursor in the window's docked ask box from outside it: a quick key, a new chat.

/** Puts the cursor in the docked ask box once it is drawn: the chat that holds it may be opening
 * in the same turn. */
export function focusAskBox(): void {
  setTimeout(() => document.getElementById('box-in')?.focus(), 0);
}
