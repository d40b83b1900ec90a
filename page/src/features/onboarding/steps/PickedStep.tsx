// What the links job picked up, for the person to keep, fix or remove before it is saved; what
// they leave unmarked waits in To check. Each link says how its reading went, and a LinkedIn
// profile that could not be read takes its PDF here.
import { type KeyboardEvent, useEffect, useMemo, useRef, useState } from 'react';
import { ApiError } from '../../../api/client';
import { sameLink } from '../../../api/links';
import { webLink } from '../../../kit/links';
import { toast } from '../../../kit/toast';
import { Button } from '../../../kit/ui/button';
import { Tag } from '../../../kit/ui/toggle';
import type { StepProps } from '../flow';
import { hostOf, PDF_HOW } from '../link-rows';
import type { LinksJob } from '../links-job';
import { PdfField } from '../pdf-field';
import {
  deskOf, fromLinksLine, GROUPS, groupCounts, keepBody, type Marks, notYou, pickedThings, type SourceRow, sourceRows, type Thing,
} from '../picked';
import { track } from '../track';
import '../links.css';

const NOT_SAVED = 'That didn’t save. Check your connection and try again.';
const MOST_FIX_LENGTH = 500;

/** What the review needs of the links job beyond its reading: the PDF's way in. */
export type PickedStepProps = StepProps & Pick<LinksJob, 'sendPdf' | 'pdfReading'>;

export function PickedStep(props: PickedStepProps) {
  const { client, linksJob: reading, state, update, go, setDesk, sendPdf, pdfReading } = props;
  const things = useMemo(() => pickedThings(reading), [reading]);
  const rows = useMemo(() => sourceRows(reading, things), [reading, things]);
  const [marks, setMarks] = useState<Marks>({});
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const shown = useRef(false);

  useEffect(() => {
    if (things.length === 0 || shown.current) return;
    shown.current = true;
    track(client, 'onboarding_pickedup_shown', groupCounts(things));
  }, [client, things]);

  useEffect(() => setDesk('screen', deskOf(things, marks, 'screen')), [setDesk, things, marks]);
  useEffect(() => () => setDesk('screen', null), [setDesk]);

  const goBack = () => go(state.pickedReturn ?? 'ask');

  const save = async (all: boolean) => {
    if (state.jobId === null) return;
    const body = keepBody(things, marks, all);
    setSaving(true);
    setFailure(null);
    let toCheck = 0;
    try {
      toCheck = (await client.call('keepOnboardingLinks', { params: { jobId: state.jobId }, body })).toCheck;
    } catch (error) {
      // A 409 says these were kept already, from another tab or an earlier try.
      if (!(error instanceof ApiError && error.status === 409)) {
        setFailure(NOT_SAVED);
        setSaving(false);
        return;
      }
    }
    track(client, 'onboarding_pickedup_kept', { kept: body.keep.length, fixed: body.fix.length, removed: body.remove.length, toCheck });
    setDesk('picked', deskOf(things, marks, body));
    update({ linksKept: true });
    goBack();
  };

  const takeBack = (row: SourceRow) => {
    const before = marks;
    const after = notYou(things, marks, row);
    const changed = things.filter((thing) => after[thing.id] !== before[thing.id]).map((thing) => thing.id);
    setMarks(after);
    toast('Removed.', {
      action: {
        label: 'Undo',
        onClick: () =>
          setMarks((now) => {
            const next = { ...now };
            for (const id of changed) {
              const earlier = before[id];
              if (earlier) next[id] = earlier;
              else delete next[id];
            }
            return next;
          }),
      },
    });
  };

  const edit = (row: SourceRow) => {
    const at = state.links.findIndex((link) => sameLink(link, { kind: row.kind, url: row.url }));
    update({ fromReview: true, focusLink: at < 0 ? null : at });
    go('links');
  };

  const list = <LinkList rows={rows} sendPdf={sendPdf} onNotYou={takeBack} onEdit={edit} />;

  if (things.length === 0 && (reading === null || reading.status === 'reading')) {
    return (
      <section className="onb-step stack">
        <h1 className="auth-title">Reading your links</h1>
        <p className="muted">What we pick up from them shows here.</p>
        {list}
        <p className="small muted onb-reading">
          <span className="onb-spinner" aria-hidden="true" /> This page updates by itself.
        </p>
      </section>
    );
  }

  if (things.length === 0 && reading !== null) {
    return (
      <section className="onb-step stack">
        <h1 className="auth-title">We couldn’t pick anything up from your links</h1>
        <p className="muted">Edit your links to read them again, or go on without them.</p>
        {list}
        {failure && (
          <p className="auth-error" role="alert">
            {failure}
          </p>
        )}
        <div className="row">
          <Button
            variant="outline"
            onClick={() => {
              update({ fromReview: true });
              go('links');
            }}
          >
            Edit my links
          </Button>
          <Button
            disabled={saving}
            onClick={() => {
              if (reading.status !== 'failed') return void save(true);
              update({ linksKept: true });
              goBack();
            }}
          >
            Go on
          </Button>
        </div>
      </section>
    );
  }

  const marked = Object.keys(marks).length > 0;
  return (
    <section className="onb-step stack">
      <h1 className="auth-title">Here’s what we picked up</h1>
      {reading && <p className="muted">{fromLinksLine(reading)}</p>}
      {list}
      {pdfReading && (
        <p className="small muted onb-reading">
          <span className="onb-spinner" aria-hidden="true" /> Reading your LinkedIn profile…
        </p>
      )}
      {GROUPS.map((group) => {
        const inGroup = things.filter((thing) => thing.group === group.id);
        if (inGroup.length === 0) return null;
        return (
          <section key={group.id} className="onb-group" aria-label={group.title}>
            <h2 className="first-run-group">{group.title}</h2>
            <ul className="onb-things">
              {inGroup.map((thing) => (
                <ThingRow key={thing.id} thing={thing} marks={marks} setMarks={setMarks} />
              ))}
            </ul>
          </section>
        );
      })}
      <p className="small muted">Anything you don’t keep or remove waits in To check.</p>
      {failure && (
        <p className="auth-error" role="alert">
          {failure}
        </p>
      )}
      <div className="row">
        <Button disabled={saving} onClick={() => void save(true)}>
          Keep all
        </Button>
        <Button variant="outline" disabled={saving} onClick={() => void save(false)}>
          {marked ? 'Save my choices' : 'Check them later'}
        </Button>
      </div>
    </section>
  );
}

function ThingRow({ thing, marks, setMarks }: { thing: Thing; marks: Marks; setMarks: (change: (marks: Marks) => Marks) => void }) {
  const mark = marks[thing.id];
  const text = mark?.text ?? thing.text;
  const [fixing, setFixing] = useState<string | null>(null);
  const put = (to: 'keep' | 'remove', fixed?: string) =>
    setMarks((now) => ({ ...now, [thing.id]: fixed === undefined ? { ...now[thing.id], to } : { to, text: fixed } }));
  const keep = () => {
    put('keep', fixing === null || fixing.trim() === '' ? undefined : fixing);
    setFixing(null);
  };
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      keep();
    } else if (event.key === 'Escape') setFixing(null);
  };
  const source = webLink(thing.source.url);
  const sourceName = thing.source.title || hostOf(thing.source.url);
  return (
    <li className={mark?.to === 'remove' ? 'onb-thing removed' : 'onb-thing'}>
      <div className="row">
        {fixing === null ? (
          <span className="grow">{text}</span>
        ) : (
          <input
            className="field grow"
            aria-label={`Fix: ${thing.text}`}
            maxLength={MOST_FIX_LENGTH}
            value={fixing}
            autoFocus
            onChange={(event) => setFixing(event.target.value)}
            onKeyDown={onKey}
          />
        )}
        <Tag>{thing.tag}</Tag>
      </div>
      <div className="row onb-marks">
        <Button size="xs" variant={mark?.to === 'keep' ? 'default' : 'outline'} aria-pressed={mark?.to === 'keep'} onClick={keep}>
          Keep
        </Button>
        <Button size="xs" variant="outline" aria-pressed={fixing !== null} onClick={() => setFixing(fixing === null ? text : null)}>
          Fix
        </Button>
        <Button
          size="xs"
          variant={mark?.to === 'remove' ? 'default' : 'outline'}
          aria-pressed={mark?.to === 'remove'}
          onClick={() => {
            put('remove');
            setFixing(null);
          }}
        >
          Remove
        </Button>
      </div>
      <p className="tiny muted">
        {thing.source.quote && `“${thing.source.quote}” · `}from{' '}
        {source ? (
          <a href={source} target="_blank" rel="noreferrer">
            {sourceName}
          </a>
        ) : (
          sourceName
        )}
      </p>
    </li>
  );
}

interface LinkListProps {
  rows: readonly SourceRow[];
  sendPdf: LinksJob['sendPdf'];
  onNotYou: (row: SourceRow) => void;
  onEdit: (row: SourceRow) => void;
}

function LinkList({ rows, sendPdf, onNotYou, onEdit }: LinkListProps) {
  if (rows.length === 0) return null;
  return (
    <ul className="onb-sources">
      {rows.map((row) => (
        <li key={`${row.kind} ${row.url}`} className="onb-source">
          <span className="onb-source-name">{row.name}</span>
          {row.sentence && <span className="small muted">{row.sentence}</span>}
          {row.read && row.gave && (
            <button type="button" className="link-button small" onClick={() => onNotYou(row)}>
              Not you?
            </button>
          )}
          {row.editable && (
            <button type="button" className="link-button small" aria-label={`Edit: ${row.url}`} onClick={() => onEdit(row)}>
              Edit
            </button>
          )}
          {row.needsPdf && <LinkedInPdf sendPdf={sendPdf} />}
        </li>
      ))}
    </ul>
  );
}

function LinkedInPdf({ sendPdf }: { sendPdf: LinksJob['sendPdf'] }) {
  const [file, setFile] = useState<File | null>(null);
  const [sending, setSending] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const read = async () => {
    if (!file) return;
    setSending(true);
    const why = await sendPdf(file);
    setSending(false);
    setProblem(why);
    if (why === null) setFile(null);
  };
  return (
    <div className="onb-link-pdf">
      <p className="small muted">{PDF_HOW}</p>
      <PdfField label="Choose the PDF" file={file} onFile={setFile} />
      <Button size="sm" disabled={file === null || sending} onClick={() => void read()}>
        Read it
      </Button>
      {problem && (
        <p className="auth-error small" role="alert">
          {problem}
        </p>
      )}
    </div>
  );
}
