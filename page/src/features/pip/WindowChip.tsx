// The strip in the quick bar's card for the window the user was in: attach it to the next
// question, read it again, save it, or decide about the application.
import type { MouseEvent } from 'react';
import { Icon } from '../../kit/icons';
import { Button } from '../../kit/ui/button';
import type { CleanOffer } from '../../bridge/window-text';
import { type ChipAction, chipView } from './chip';

export interface WindowChipProps {
  offer: CleanOffer;
  attached: boolean;
  busy: boolean;
  saving: boolean;
  onToggle: () => void;
  onAction: (action: ChipAction) => void;
}

/** Keeps the keyboard in the ask box while a strip button is pressed. */
const keepFocus = (event: MouseEvent) => event.preventDefault();

export function WindowChip({ offer, attached, busy, saving, onToggle, onAction }: WindowChipProps) {
  const view = chipView(offer);
  if (!view) return null;
  return (
    <div role="group" aria-label="The window in front" aria-busy={busy} className="window-chip small">
      {view.label !== null && (
        <Button
          variant="outline"
          size="xs"
          aria-pressed={attached}
          title={attached ? 'Your next question uses this window. Click to leave it out.' : 'Use this window'}
          onMouseDown={keepFocus}
          onClick={onToggle}
        >
          <Icon name="monitor" size="xs" /> Window: {view.label}
        </Button>
      )}
      {view.note && <span className="muted">{view.note}</span>}
      {view.actions.map(({ action, text, name }) => (
        <Button key={action} variant="ghost" size="xs" aria-label={name} disabled={busy || saving} onMouseDown={keepFocus} onClick={() => onAction(action)}>
          {action === 'save' && saving ? <span className="spinner" aria-hidden /> : null}
          {text}
        </Button>
      ))}
    </div>
  );
}
