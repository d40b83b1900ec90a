// "Delete by time": a window of time is counted first; deleting it needs the phrase the count
// gave, and deletes exactly the window that was counted.
import { useEffect, useId, useState } from 'react';
import { ApiError, type ApiClient } from '../../api/client';
import { TypedConfirm } from '../../kit/confirm';
import { type Clock, clockTime, shortDate } from '../../kit/format';
import { toast } from '../../kit/toast';
import { Button } from '../../kit/ui/button';
import {
  type Preview,
  type WindowChoice,
  deleteRequest,
  foundSomething,
  previewRequest,
  previewSentence,
  sheetCounts,
  sheetTitle,
} from './delete-window';
import { failureText } from './parts';

const CHOICES: readonly { id: WindowChoice; label: string }[] = [
  { id: 'hour', label: 'Last hour' },
  { id: 'day', label: 'Last day' },
  { id: 'range', label: 'A range' },
  { id: 'all', label: 'Everything' },
];

type Count = { state: 'counting' } | { state: 'not-yet'; sentence: string } | { state: 'failed'; sentence: string } | { state: 'counted'; preview: Preview };

export function DeleteByTime({ client, clock, reload }: { client: ApiClient; clock: Clock; reload: () => void }) {
  const [choice, setChoice] = useState<WindowChoice>('hour');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [count, setCount] = useState<Count>({ state: 'counting' });
  const [attempt, setAttempt] = useState(0);
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const ids = { from: useId(), to: useId() };

  useEffect(() => {
    const request = previewRequest(choice, from, to);
    if ('notYet' in request) {
      setCount({ state: 'not-yet', sentence: request.notYet });
      return;
    }
    let current = true;
    setCount({ state: 'counting' });
    client.call('previewDelete', { body: request.body }).then(
      (preview) => current && setCount({ state: 'counted', preview }),
      (failure: unknown) => current && setCount({ state: 'failed', sentence: failureText(failure, 'Couldn’t count this window. Try again.') }),
    );
    return () => {
      current = false;
    };
  }, [client, choice, from, to, attempt]);

  const preview = count.state === 'counted' ? count.preview : null;
  const ready = preview !== null && foundSomething(preview);
  const format = (iso: string) => `${shortDate(iso, clock)} ${clockTime(iso, clock)}`;

  async function remove(phrase: string) {
    if (!preview) return;
    setBusy(true);
    setError(null);
    try {
      const answer = await client.call('deleteWindow', { body: deleteRequest(preview, phrase) });
      toast.success(answer.message);
      setOpen(false);
      setTyped('');
      reload();
    } catch (failure) {
      console.error('Quillon could not delete a window of time', failure);
      setError(failureText(failure, 'That didn’t delete. Try again in a moment.'));
      setTyped('');
      // The count, and with it the phrase, may have changed since the window was counted.
      if (failure instanceof ApiError && failure.status === 409) setAttempt((n) => n + 1);
    } finally {
      setBusy(false);
    }
  }

  return (
    <div className="settings-card" data-part="delete-by-time">
      <strong>Delete by time</strong>
      <p className="settings-note">Delete what Quillon saved in a window of time, from your cortel and from every AI tool. Your areas and projects stay.</p>
      <div className="settings-strip" role="radiogroup" aria-label="When">
        {CHOICES.map((entry) => (
          <label key={entry.id} className="settings-choice">
            <input type="radio" name="delete-window" checked={choice === entry.id} onChange={() => setChoice(entry.id)} /> {entry.label}
          </label>
        ))}
      </div>
      {choice === 'range' && (
        <div className="settings-command">
          <label htmlFor={ids.from}>From</label>
          <input id={ids.from} className="field" type="datetime-local" value={from} onChange={(event) => setFrom(event.target.value)} />
          <label htmlFor={ids.to}>To</label>
          <input id={ids.to} className="field" type="datetime-local" value={to} onChange={(event) => setTo(event.target.value)} />
        </div>
      )}
      <p className="settings-note" data-part="count" role="status">
        {count.state === 'counting' && 'Counting…'}
        {(count.state === 'not-yet' || count.state === 'failed') && count.sentence}
        {count.state === 'counted' && previewSentence(count.preview)}
        {count.state === 'failed' && (
          <>
            {' '}
            <Button variant="link" size="xs" onClick={() => setAttempt((n) => n + 1)}>
              Try again
            </Button>
          </>
        )}
      </p>
      <div>
        <Button variant="destructive" size="sm" disabled={!ready} onClick={() => setOpen(true)}>
          Delete…
        </Button>
      </div>
      {preview && (
        <TypedConfirm
          open={open}
          onOpenChange={(next) => {
            setOpen(next);
            if (!next) setError(null);
          }}
          title={sheetTitle(choice, preview, format)}
          body={
            <>
              <p>{sheetCounts(preview)}</p>
              <p>It’s gone from your cortel and from every AI tool. Backups clear within 30 days. This can’t be undone.</p>
            </>
          }
          word={preview.confirm}
          action="Delete"
          busyAction="Deleting…"
          busy={busy}
          error={error}
          typed={typed}
          onTyped={setTyped}
          onConfirm={(phrase) => void remove(phrase)}
        />
      )}
    </div>
  );
}
