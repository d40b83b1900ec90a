// "Where can we find you?": pages about the person for the service to read while they set up, and
// their LinkedIn profile as a PDF. The reading starts once per set of links; a PDF waits for it.
import { type FormEvent, useEffect, useRef, useState } from 'react';
import { refusedLinks, sameLinks, withoutDoubles } from '../../../api/links';
import type { ProfileLink } from '../../../api/records';
import { Icon } from '../../../kit/icons';
import { Button } from '../../../kit/ui/button';
import { MOST_LINK_ROWS, type StepProps } from '../flow';
import { filledLinks, kindSentence, linkRow, linkRowsOf, linkSentence, PDF_HOW } from '../link-rows';
import { PdfField } from '../pdf-field';
import { track } from '../track';
import '../links.css';

const NOT_STARTED = 'That didn’t start. Check the addresses and try again.';

export function LinksStep({ client, linksJob, state, update, go, ensureRecord }: StepProps) {
  const [rows, setRows] = useState<ProfileLink[]>(() => linkRowsOf(state.links));
  const [left, setLeft] = useState<ReadonlySet<number>>(() => new Set());
  const [submitted, setSubmitted] = useState(false);
  const [refused, setRefused] = useState<Readonly<Record<number, string>>>({});
  const [pdf, setPdf] = useState<File | null>(state.pdf);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const fields = useRef<(HTMLInputElement | null)[]>([]);

  const fromReview = state.fromReview;

  const focusLink = state.focusLink;
  useEffect(() => {
    if (focusLink === null) return;
    fields.current[focusLink]?.focus();
    update({ focusLink: null });
  }, [focusLink, update]);

  const sentenceOf = (index: number, link: ProfileLink): string | null => {
    const checked = left.has(index) || submitted ? linkSentence(link, linkRow(index).sample) : null;
    return refused[index] ?? checked;
  };

  const change = (index: number, url: string) => {
    const next = rows.map((row, at) => (at === index ? { ...row, url } : row));
    setRows(next);
    update({ links: next });
    if (refused[index]) setRefused(Object.fromEntries(Object.entries(refused).filter(([at]) => Number(at) !== index)));
  };

  const filled = filledLinks(rows);
  const continueWith = async (event?: FormEvent) => {
    event?.preventDefault();
    setSubmitted(true);
    setFailure(null);
    if (filled.some(({ link, row }) => linkSentence(link, linkRow(row).sample) !== null)) return;
    if (filled.length === 0 && pdf === null) return;
    const unique = withoutDoubles(filled.map(({ link }) => link));
    const sending = filled.filter(({ link }) => unique.includes(link));
    const links = sending.map(({ link }) => link);
    const alreadySent =
      state.jobId !== null && state.sentLinks !== null && sameLinks(state.sentLinks, links) && linksJob?.status !== 'failed';
    let jobId = state.jobId;
    if (!alreadySent) {
      setBusy(true);
      try {
        // Links edited from a review belong to the record already open; others need one open.
        if (!fromReview) await ensureRecord();
        jobId = (await client.call('startOnboardingLinks', { body: { links } })).jobId;
      } catch (error) {
        const positions = refusedLinks(error).filter((at) => at < sending.length);
        if (positions.length === 0) setFailure(NOT_STARTED);
        else
          setRefused(
            Object.fromEntries(
              positions.map((at) => {
                const { link, row } = sending[at] as (typeof sending)[number];
                return [row, linkSentence(link, linkRow(row).sample) ?? kindSentence(link.kind, linkRow(row).sample)];
              }),
            ),
          );
        return;
      } finally {
        setBusy(false);
      }
      const kinds = [...new Set(links.map((link) => link.kind))].join(',');
      track(client, 'onboarding_links_entered', { kinds, count: links.length, pdf: pdf !== null });
    }
    update({ links: rows, jobId, sentLinks: links, pdf, linksKept: false, fromReview: false });
    go(fromReview ? 'picked' : 'tool');
  };

  return (
    <form className="onb-step stack" onSubmit={(event) => void continueWith(event)} noValidate>
      <h1 className="auth-title">Where can we find you?</h1>
      <p className="muted">Add any pages about you or your work. Quillon reads them while you set up, then shows you what it picked up.</p>
      {rows.map((link, index) => {
        const shape = linkRow(index);
        const sentence = sentenceOf(index, link);
        const sentenceId = `onb-link-${index}-problem`;
        return (
          <div key={index} className="onb-link-row">
            <label className="first-run-field">
              <span>{shape.label}</span>
              <input
                ref={(input) => {
                  fields.current[index] = input;
                }}
                className="field"
                inputMode="url"
                autoComplete="url"
                spellCheck={false}
                value={link.url}
                placeholder={shape.placeholder}
                aria-invalid={sentence !== null}
                aria-describedby={sentence ? sentenceId : undefined}
                onChange={(event) => change(index, event.target.value)}
                onBlur={() => setLeft(new Set(left).add(index))}
              />
            </label>
            {sentence && (
              <p id={sentenceId} className="auth-error small" role="alert">
                {sentence}
              </p>
            )}
            {shape.kind === 'linkedin' && (
              <div className="onb-link-pdf">
                <PdfField label="or drop the PDF" file={pdf} onFile={setPdf} />
                <p className="small muted">{PDF_HOW}</p>
              </div>
            )}
          </div>
        );
      })}
      {rows.length < MOST_LINK_ROWS && (
        <Button type="button" variant="ghost" size="sm" className="onb-add-link" onClick={() => setRows([...rows, { kind: linkRow(rows.length).kind, url: '' }])}>
          <Icon name="plus" size="sm" /> Add another
        </Button>
      )}
      {failure && (
        <p className="auth-error" role="alert">
          {failure}
        </p>
      )}
      <div className="row">
        <Button type="submit" disabled={busy || (filled.length === 0 && pdf === null)}>
          Continue
        </Button>
        <Button type="button" variant="ghost" onClick={() => go('tool')}>
          Skip for now
        </Button>
      </div>
    </form>
  );
}
