// What the settings tabs share: a view of a route's answer (loading, a failure with a way to try
// again, the answer), the sentence a failed change shows, and a sheet with a form.
import { type ReactNode } from 'react';
import { LoadError } from '../../kit/empty';
import type { Load } from '../../kit/load';
import { DialogFooter, Sheet, SheetContent, SheetDescription, SheetTitle } from '../../kit/ui/dialog';
import { refusalOr } from '../../controller/failures';
import { LoadingRow } from '../../domain/pages';

export const PLAIN_FAILURE = 'That did not work. Try again.';

/** The service's refusal, else the fallback; logged when it was no answer of the service. */
export function failureText(error: unknown, fallback: string = PLAIN_FAILURE): string {
  return refusalOr(error, fallback);
}

/** A route's answer once it is there: the loading mark first, the error view when it failed. */
export function Loaded<T>({ load, children }: { load: Load<T>; children: (data: T) => ReactNode }) {
  if (load.error) return <LoadError retry={load.retry} message={failureText(load.error, load.error.message)} />;
  if (load.data === undefined) return <LoadingRow />;
  return <>{children(load.data)}</>;
}

/** A labelled field of a form. */
export function Field({ label, id, hint, children }: { label: string; id: string; hint?: string; children: ReactNode }) {
  return (
    <div className="settings-field">
      <label htmlFor={id}>{label}</label>
      {children}
      {hint && <p className="settings-note">{hint}</p>}
    </div>
  );
}

/** A side sheet with a title, a line under it, the form and its buttons. */
export function FormSheet({
  open,
  onOpenChange,
  title,
  line,
  children,
  foot,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  line: string;
  children: ReactNode;
  foot: ReactNode;
}) {
  return (
    <Sheet open={open} onOpenChange={onOpenChange}>
      <SheetContent className="settings-sheet">
        <SheetTitle>{title}</SheetTitle>
        <SheetDescription>{line}</SheetDescription>
        <div className="settings-sheet-body">{children}</div>
        <DialogFooter>{foot}</DialogFooter>
      </SheetContent>
    </Sheet>
  );
}
