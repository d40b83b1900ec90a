/** Puts the cursor in the docked ask box once it is drawn. */
export function focusAskBox(): void {
  setTimeout(() => document.getElementById('box-in')?.focus(), 0);
}
