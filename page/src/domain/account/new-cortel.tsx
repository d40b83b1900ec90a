// The dialog that adds a cortel: a personal one, or (where the service offers companies) one for
// a company with its name.
import { useRef, useState, type KeyboardEvent, type RefObject } from 'react';
import type { CortelKind } from '../../api/records';
import { Icon, type IconName } from '../../kit/icons';
import { Button } from '../../kit/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '../../kit/ui/dialog';
import { Refused } from '../../controller/guard';
import { refusalOr } from '../../controller/failures';
import { useCortelData } from '../../controller/controller';

const kinds: { kind: CortelKind; icon: IconName; title: string; line: string }[] = [
  { kind: 'personal', icon: 'people', title: 'Just me', line: 'A personal cortel for everything you save and decide.' },
  {
    kind: 'company',
    icon: 'building',
    title: 'My company',
    line: 'Shared areas for the team, plus a private area for each person.',
  },
];

/** The sentence a failed "Create" shows. */
export function addFailureText(error: unknown): string {
  if (error instanceof Refused) return error.message;
  return refusalOr(error, 'Couldn’t create the cortel. Try again.');
}

interface NewCortelDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The button that opened the dialog, which gets the focus back when it closes. */
  trigger: RefObject<HTMLElement | null>;
}

export function NewCortelDialog({ open, onOpenChange, trigger }: NewCortelDialogProps) {
  const { session, addCortel } = useCortelData();
  const companies = session.flags.company_edition;
  const startKind: CortelKind | null = companies ? null : 'personal';
  const [kind, setKind] = useState<CortelKind | null>(startKind);
  const [name, setName] = useState('');
  const [failure, setFailure] = useState<string | null>(null);
  const [working, setWorking] = useState(false);
  const submitting = useRef(false);

  const reset = () => {
    setKind(startKind);
    setName('');
    setFailure(null);
  };
  const change = (next: boolean) => {
    if (!next && submitting.current) return;
    if (!next) reset();
    onOpenChange(next);
  };
  const ready = kind === 'personal' || (kind === 'company' && name.trim() !== '');

  const submit = async () => {
    if (!ready || submitting.current || kind === null) return;
    submitting.current = true;
    setWorking(true);
    setFailure(null);
    try {
      await addCortel(kind, kind === 'company' ? name.trim() : undefined);
      submitting.current = false;
      change(false);
    } catch (error) {
      if (!(error instanceof Refused)) console.error('Could not add a cortel', error);
      setFailure(addFailureText(error));
    } finally {
      submitting.current = false;
      setWorking(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={change}>
      <DialogContent
        className="new-cortel"
        onCloseAutoFocus={(event) => {
          event.preventDefault();
          trigger.current?.focus();
        }}
      >
        <form
          onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}
        >
          <fieldset disabled={working} className="stack">
            <DialogTitle>Add a cortel</DialogTitle>
            <DialogDescription>
              {companies
                ? 'Who is this cortel for? You can add the other kind later.'
                : 'A personal cortel for everything you save and decide.'}
            </DialogDescription>
            {companies && <KindChoice value={kind} onChange={setKind} />}
            {kind === 'company' && (
              <label className="stack small" htmlFor="add-cortel-company">
                Company name
                <input
                  id="add-cortel-company"
                  className="field"
                  placeholder="Your company’s name"
                  required
                  value={name}
                  onChange={(event) => setName(event.target.value)}
                />
              </label>
            )}
            <DialogFooter>
              <Button type="button" variant="outline" onClick={() => change(false)}>
                Cancel
              </Button>
              <Button type="submit" disabled={!ready}>
                {working ? 'Creating…' : 'Create'}
              </Button>
            </DialogFooter>
            {failure && (
              <p className="form-error" role="alert">
                {failure}
              </p>
            )}
          </fieldset>
        </form>
      </DialogContent>
    </Dialog>
  );
}

/** The two kinds as one radio group: the arrow keys move and choose, wrapping around, and the
 * Tab key reaches the chosen kind (or the first while none is chosen). */
function KindChoice({ value, onChange }: { value: CortelKind | null; onChange: (kind: CortelKind) => void }) {
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const chosen = kinds.findIndex((entry) => entry.kind === value);
  const tabStop = chosen === -1 ? 0 : chosen;
  const onKeyDown = (event: KeyboardEvent, index: number) => {
    const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
    if (step === undefined) return;
    event.preventDefault();
    const next = (index + step + kinds.length) % kinds.length;
    onChange(kinds[next]!.kind);
    buttons.current[next]?.focus();
  };
  return (
    <div role="radiogroup" aria-label="Who is this cortel for?" className="kind-choice">
      {kinds.map((entry, index) => (
        <button
          key={entry.kind}
          ref={(element) => {
            buttons.current[index] = element;
          }}
          type="button"
          role="radio"
          aria-checked={entry.kind === value}
          tabIndex={index === tabStop ? 0 : -1}
          className="card kind-option"
          onClick={() => onChange(entry.kind)}
          onKeyDown={(event) => onKeyDown(event, index)}
        >
          <Icon name={entry.icon} size="lg" />
          <span className="stack">
            <span className="kind-title">{entry.title}</span>
            <span className="small muted">{entry.line}</span>
          </span>
        </button>
      ))}
    </div>
  );
}
