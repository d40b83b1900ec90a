// Pasting what an AI tool knows fills the cortel with nothing to connect: the tool writes it out
// from a prompt, the service sorts it, and the person keeps, fixes or removes each row before
// anything is saved.
import { useRef, useState } from 'react';
import './steps.css';
import type { Memory } from '../../../api/records';
import { copyText } from '../../../kit/copy';
import { cut } from '../../../kit/cut';
import { countPhrase } from '../../../kit/format';
import { KindTag } from '../../../kit/people';
import { Button } from '../../../kit/ui/button';
import { droppedLine, pasteRows, sameName } from '../desk-merge';
import type { StepProps } from '../flow';
import { PASTE_LIMIT, PASTE_PROMPT, type ReviewRow, SECTIONS, keptRows, pasteBook, pasteDesk } from './paste-review';
import { ReviewLine } from './ReviewLine';
import { SAVE_FAILED, ensureProjects, failureOf } from './saving';
import { useScreenDesk } from './screen-desk';

const READ_FAILED = 'That didn’t work. Try again in a moment.';
const LONG_PASTE = 'The paste was long, so only the first part was read.';

interface Sorted {
  rows: ReviewRow[];
  left: string;
}

export function PasteStep({ client, go, goOn, setDesk }: StepProps) {
  const [text, setText] = useState('');
  const [reading, setReading] = useState(false);
  const [sorted, setSorted] = useState<Sorted | null>(null);
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  // Items already saved, by row: a save tried again after a failure does not save them twice.
  const savedItems = useRef(new Map<number, Memory>());

  useScreenDesk(setDesk, sorted ? pasteDesk(sorted.rows, null) : null);

  async function sort() {
    if (text.trim() === '' || reading) return;
    setReading(true);
    setFailure(null);
    // The service reads at most so much; a longer paste is cut there, between whole characters.
    const sent = cut(text, PASTE_LIMIT);
    try {
      const answer = await client.call('readOnboardingPaste', { body: { text: sent } });
      const long = answer.truncated || sent.length < text.length;
      savedItems.current = new Map();
      setSorted({
        rows: pasteRows(answer).map((row) => ({ ...row, removed: false })),
        left: `${droppedLine(answer.dropped)}${long ? LONG_PASTE : ''}`.trim(),
      });
    } catch (error) {
      setFailure(failureOf(error, READ_FAILED));
    } finally {
      setReading(false);
    }
  }

  const change = (at: number, patch: Partial<ReviewRow>) =>
    setSorted((now) => now && { ...now, rows: now.rows.map((row, index) => (index === at ? ({ ...row, ...patch } as ReviewRow) : row)) });

  async function save(rows: ReviewRow[]) {
    setSaving(true);
    setFailure(null);
    try {
      const kept = keptRows(rows);
      const projects = await ensureProjects(
        client,
        kept.flatMap((row) => (row.section === 'projects' ? [row.text] : [])),
      );
      const book = pasteBook(rows);
      if (book) await client.call('draftBook', { body: book });
      for (const [at, row] of rows.entries()) {
        if (row.section !== 'items' || row.removed || row.text.trim() === '' || savedItems.current.has(at)) continue;
        const projectId = row.project ? projects.get(sameName(row.project))?.id : undefined;
        const { memory } = await client.call('saveNote', { body: { text: row.text.trim(), kind: row.kind, ...(projectId ? { projectId } : {}) } });
        savedItems.current.set(at, memory);
      }
      setDesk('paste', pasteDesk(rows, { projects, memories: savedItems.current }));
      goOn();
    } catch (error) {
      setFailure(failureOf(error, SAVE_FAILED));
      setSaving(false);
    }
  }

  const elsewhere = (
    <div className="onboarding-links">
      <Button variant="link" size="sm" onClick={() => go('quick')}>
        Answer a few quick questions instead
      </Button>
      <Button variant="link" size="sm" onClick={() => go('tool')}>
        Back to setting up with your AI tool
      </Button>
    </div>
  );
  const failed = failure && (
    <p className="form-error" role="alert">
      {failure}
    </p>
  );

  if (!sorted) {
    return (
      <section className="onboarding-step paste-step">
        <h1 className="auth-title">Paste what your AI knows</h1>
        <p className="muted">Works with any AI tool, with nothing to connect. Nothing is saved until you keep it.</p>
        <div className="first-run-field">
          <span>Copy this into your AI tool:</span>
          <div className="row">
            <p className="paste-prompt grow">{PASTE_PROMPT.split('\n')[0]}</p>
            <Button size="sm" variant="outline" onClick={() => copyText(PASTE_PROMPT)}>
              Copy prompt
            </Button>
          </div>
        </div>
        <label className="first-run-field">
          <span>Paste its answer here:</span>
          <textarea className="field" rows={8} placeholder="About me: …" value={text} onChange={(event) => setText(event.target.value)} />
        </label>
        <div className="row onboarding-actions">
          <Button disabled={text.trim() === '' || reading} onClick={() => void sort()}>
            {reading ? 'Reading…' : 'Sort it'}
          </Button>
        </div>
        {failed}
        {elsewhere}
      </section>
    );
  }

  const count = keptRows(sorted.rows).length;
  return (
    <section className="onboarding-step paste-step">
      <h1 className="auth-title">Is this right?</h1>
      <p className="muted">Keep what’s right, fix what’s close, remove the rest. Only what you keep is saved.</p>
      {sorted.left && <p className="small muted">{sorted.left}</p>}
      {sorted.rows.length === 0 ? (
        <p>Nothing in that paste could be sorted. Try the prompt again, or answer a few quick questions.</p>
      ) : (
        SECTIONS.map((section) => {
          const rows = sorted.rows.flatMap((row, at) => (row.section === section.id ? [{ row, at }] : []));
          if (rows.length === 0) return null;
          return (
            <section key={section.id} className="review-group" aria-label={section.title}>
              <h2 className="first-run-group">{section.title}</h2>
              <ul className="review-lines">
                {rows.map(({ row, at }) => (
                  <ReviewLine
                    key={at}
                    text={row.text}
                    after={
                      row.section === 'projects' ? (
                        row.status && <span className="muted"> · {row.status}</span>
                      ) : row.section === 'items' ? (
                        <> <KindTag kind={row.kind} /></>
                      ) : null
                    }
                    mark={row.removed ? 'removed' : 'kept'}
                    keep={(fixed) => change(at, { text: fixed, removed: false })}
                    remove={() => change(at, { removed: true })}
                  />
                ))}
              </ul>
            </section>
          );
        })
      )}
      <div className="row onboarding-actions">
        <Button disabled={count === 0 || saving} onClick={() => void save(sorted.rows)}>
          {saving ? 'Saving…' : `Save ${countPhrase(count, 'thing')}`}
        </Button>
        <Button
          variant="outline"
          disabled={saving}
          onClick={() => {
            setSorted(null);
            setText('');
            setFailure(null);
          }}
        >
          Paste again
        </Button>
      </div>
      {failed}
      {sorted.rows.length === 0 && elsewhere}
    </section>
  );
}
