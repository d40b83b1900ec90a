// How an open quick bar is put away from the keyboard: Escape, Enter where the card has a main
// action, and the window losing the focus to another application.
import { useEffect, useRef } from 'react';

export interface CloseRules {
  open: boolean;
  /** Escape that nothing inside the card took for itself. */
  onEscape: () => void;
  onBlur: () => void;
  onEnter?: () => void;
}

export function useCloseRules(rules: CloseRules): void {
  const current = useRef(rules);
  current.current = rules;
  const { open } = rules;
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.isComposing) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        current.current.onEscape();
      } else if (event.key === 'Enter' && current.current.onEnter) {
        // Taken here, so that a focused button does not act on the same key as well.
        event.preventDefault();
        current.current.onEnter();
      }
    };
    const onBlur = () => current.current.onBlur();
    window.addEventListener('keydown', onKey);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('blur', onBlur);
    };
  }, [open]);
}
