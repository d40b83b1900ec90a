// The confirmation of something that destroys: a title, what goes, the action, and where it
// matters a word the person must type exactly before the action can be taken. A failure stays in
// the dialog, which stays open.
import { type ReactNode, useId, useState } from 'react';
import { Button } from './ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from './ui/dialog';

export interface TypedConfirmProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  body: ReactNode;
  action: string;
  /** The label of the action while it runs. */
  busyAction?: string;
  /** The exact word to type; none asks for no typing. */
  word?: string;
  /** The line above the field; "Type “{word}” to confirm" unless given. */
  typeLine?: ReactNode;
  busy?: boolean;
  error?: string | null;
  /** The typed text, when the caller keeps it (to clear it after a failure). */
  typed?: string;
  onTyped?: (text: string) => void;
  onConfirm: (typed: string) => void;
}

export function TypedConfirm(props: TypedConfirmProps) {
  const { open, onOpenChange, title, body, action, busyAction, word, typeLine, busy = false, error, onConfirm } = props;
  const [own, setOwn] = useState('');
  const typed = props.typed ?? own;
  const setTyped = props.onTyped ?? setOwn;
  const field = useId();
  const ready = !busy && (word === undefined || typed === word);
  return (
    <Dialog
      open={open}
      onOpenChange={(next) => {
        if (!next) setTyped('');
        onOpenChange(next);
      }}
    >
      <DialogContent className="confirm-dialog">
        <DialogTitle>{title}</DialogTitle>
        <DialogDescription asChild>
          <div>{body}</div>
        </DialogDescription>
        {word !== undefined && (
          <div className="settings-field">
            <label htmlFor={field}>{typeLine ?? `Type “${word}” to confirm`}</label>
            <input id={field} className="field" autoComplete="off" spellCheck={false} value={typed} onChange={(event) => setTyped(event.target.value)} />
          </div>
        )}
        {error && (
          <p className="settings-error" role="alert">
            {error}
          </p>
        )}
        <DialogFooter>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button variant="destructive" disabled={!ready} onClick={() => onConfirm(typed)}>
            {busy ? (busyAction ?? action) : action}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
