// The first run's small pieces: a choice to tick and a field whose text is copied.
import { appOf } from '../../../api/catalogue';
import { toast } from '../../../kit/toast';
import { Button } from '../../../kit/ui/button';

export function Choice({ on, name, line, pick, app }: { on: boolean; name: string; line: string; pick: () => void; app?: string }) {
  return (
    <button type="button" className={on ? 'choice on' : 'choice'} aria-pressed={on} onClick={pick}>
      {/* The mark's letters are a picture of the tool: its name is what a screen reader says. */}
      {app && <AppMark app={app} hidden />}
      <span className="grow">
        <b>{name}</b>{' '}
        <span className="small muted">{line}</span>
      </span>
    </button>
  );
}

/** An app's coloured letters: a picture only, or named for a screen reader by `label`. */
export function AppMark({ app, hidden, label }: { app: string; hidden?: boolean; label?: string }) {
  return (
    <span className="app-mark" style={{ background: appOf(app).colour }} aria-hidden={hidden ? 'true' : undefined} aria-label={label}>
      {appOf(app).mark}
    </span>
  );
}

export function CopyField({ label, value, button }: { label: string; value: string; button: string }) {
  return (
    <label className="first-run-field copy-field">
      <span>{label}</span>
      <span className="row">
        <input className="field" readOnly value={value} />
        <Button
          size="sm"
          variant="outline"
          onClick={() => void navigator.clipboard.writeText(value).then(() => toast('Copied.'), () => toast.error('Couldn’t copy. Select the text and copy it.'))}
        >
          {button}
        </Button>
      </span>
    </label>
  );
}
