// The page's quick keys: Alt+Space, or Ctrl (Cmd) with K, runs the shell's ask-key action. The
// address can also open a panel at start (`?panel=1`, `?add=1`).
import { useEffect, useRef } from 'react';

interface KeyPress {
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  code: string;
  key: string;
}

/** The page's own ask key as an accelerator text, beside Ctrl (Cmd) with K. */
export const ASK_KEY = 'Alt+Space';

/** Alt with the physical Space key, or Cmd or Ctrl with the typed K (either case). */
export function isAskKey(event: KeyPress): boolean {
  if (event.altKey && event.code === 'Space') return true;
  return (event.metaKey || event.ctrlKey) && event.key.toLowerCase() === 'k';
}

export interface AddressSwitches {
  panel: boolean;
  add: boolean;
}

/** What the address asks to open at start: a non-empty `panel` or `add`. */
export function addressSwitches(search: string): AddressSwitches {
  const query = new URLSearchParams(search);
  return { panel: (query.get('panel') ?? '') !== '', add: (query.get('add') ?? '') !== '' };
}

/** Runs the latest `askKey` on the ask key for as long as the shell lives; opens what the address
 * asks for once, when the shell first sets the keys up. */
export function useQuickKeys(askKey: () => void, open: { panel: () => void; add: () => void }): void {
  const latest = useRef({ askKey, open });
  latest.current = { askKey, open };
  useEffect(() => {
    const switches = addressSwitches(window.location.search);
    if (switches.panel) latest.current.open.panel();
    if (switches.add) latest.current.open.add();
    const onKey = (event: KeyboardEvent) => {
      if (!isAskKey(event)) return;
      event.preventDefault();
      latest.current.askKey();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);
}
