// The drawing shared by the settings tabs' sections: a titled section, a row of a title, a hint
// and its controls, a switch row, and the "Couldn't load" row with its retry.
import { useEffect, useId, type ReactNode } from 'react';
import { Button } from '../../kit/ui/button';
import { Switch } from '../../kit/ui/toggle';
import { failureText } from '../../domain/setup/texts';

/** The text a refused change shows: the program's or the service's sentence, or the error. */
export const refusal = failureText;

export function Section({ title, lead, children }: { title: string; lead?: ReactNode; children: ReactNode }) {
  return (
    <section className="settings-section" aria-label={title}>
      <h3>{title}</h3>
      {lead !== undefined && <p className="settings-note">{lead}</p>}
      {children}
    </section>
  );
}

interface RowProps {
  title: ReactNode;
  hint?: ReactNode;
  /** The hint speaks as a status or an alert when it changes. */
  hintRole?: 'status' | 'alert';
  inactive?: boolean;
  children?: ReactNode;
}

export function Row({ title, hint, hintRole, inactive, children }: RowProps) {
  return (
    <div className="settings-row" data-inactive={inactive ? '' : undefined}>
      <div className="settings-row-text">
        <span className="settings-row-title">{title}</span>
        {hint !== undefined && <span className="settings-row-hint" role={hintRole}>{hint}</span>}
      </div>
      {children !== undefined && <div className="settings-row-controls">{children}</div>}
    </div>
  );
}

interface SwitchRowProps {
  title: string;
  hint: ReactNode;
  checked: boolean;
  disabled?: boolean;
  onChange: (on: boolean) => void;
}

export function SwitchRow({ title, hint, checked, disabled, onChange }: SwitchRowProps) {
  const id = useId();
  return (
    <div className="settings-row">
      <div className="settings-row-text">
        <label className="settings-row-title" htmlFor={id}>{title}</label>
        <span className="settings-row-hint">{hint}</span>
      </div>
      <div className="settings-row-controls">
        <Switch id={id} checked={checked} disabled={disabled} onCheckedChange={onChange} />
      </div>
    </div>
  );
}

export function CouldNotLoad({ what, nothing, retry }: { what: string; nothing: string; retry: () => void }) {
  return (
    <Row title={`Couldn’t load ${what}`} hint={nothing}>
      <Button variant="outline" size="sm" onClick={retry}>Try again</Button>
    </Row>
  );
}

/** Runs `read` whenever the window gains focus. */
export function useOnFocus(read: () => void): void {
  useEffect(() => {
    window.addEventListener('focus', read);
    return () => window.removeEventListener('focus', read);
  }, [read]);
}
