// Following the job that reads the person's links: read again every 1.5 s while it reads (and
// after a failed read), told once when it ends, and the LinkedIn profile PDF sent to it once the
// links are read, whether it waits from the links step or is chosen on the review.
import { useCallback, useEffect, useRef, useState } from 'react';
import { ApiError, type ApiClient } from '../../api/client';
import type { LinksReading } from '../../api/records';
import { toast } from '../../kit/toast';
import { readCounts } from './picked';
import { track } from './track';

export const LINKS_POLL_MS = 1500;
const PDF_UNREAD = 'That PDF couldn’t be read. Try saving it from LinkedIn again.';

export interface LinksJob {
  /** The job's last reading; null without a job or before the first answer. */
  reading: LinksReading | null;
  /** A profile PDF waits for the links to be read, or is being read. */
  pdfReading: boolean;
  /** Sends the profile PDF and reads the job again; null when it was taken, else why not. */
  sendPdf: (file: File) => Promise<string | null>;
}

/**
 * The reading of `jobId`. `waitingPdf`, a PDF the links step took, is sent once the job no longer
 * reads; `pdfTaken` is then called so the flow forgets it.
 */
export function useLinksJob(client: ApiClient, jobId: string | null, waitingPdf: File | null = null, pdfTaken?: () => void): LinksJob {
  const [reading, setReading] = useState<LinksReading | null>(null);
  const [round, setRound] = useState(0);
  const [sending, setSending] = useState(false);
  const [pdfSent, setPdfSent] = useState(false);
  const seen = useRef<{ job: string; since: number | null; told: boolean } | null>(null);

  useEffect(() => {
    setReading(null);
    setPdfSent(false);
  }, [jobId]);

  useEffect(() => {
    if (jobId === null) return;
    if (seen.current?.job !== jobId) seen.current = { job: jobId, since: null, told: false };
    const mark = seen.current;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let stopped = false;
    const read = async () => {
      let again = true;
      try {
        const answer = await client.call('getOnboardingLinks', { params: { jobId } });
        if (stopped) return;
        setReading(answer);
        if (answer.status === 'reading') mark.since ??= Date.now();
        else {
          again = false;
          if (mark.since !== null && !mark.told) {
            mark.told = true;
            track(client, 'onboarding_links_read', readCounts(answer, Date.now() - mark.since));
          }
        }
      } catch {
        // The last reading stays; the next round tries again.
      }
      if (again && !stopped) timer = setTimeout(() => void read(), LINKS_POLL_MS);
    };
    void read();
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [client, jobId, round]);

  const sendPdf = useCallback(
    async (file: File): Promise<string | null> => {
      if (jobId === null) return PDF_UNREAD;
      setSending(true);
      try {
        setReading(await client.call('addOnboardingLinkedInPdf', { params: { jobId }, body: file }));
        setPdfSent(true);
        setRound((n) => n + 1);
        return null;
      } catch (error) {
        return (error instanceof ApiError && error.refusal) || PDF_UNREAD;
      } finally {
        setSending(false);
      }
    },
    [client, jobId],
  );

  const taken = useRef(pdfTaken);
  taken.current = pdfTaken;
  const ready = reading !== null && reading.status !== 'reading';
  useEffect(() => {
    if (!waitingPdf || !ready || sending) return;
    // Forgotten whatever the answer: the review offers the PDF again when the profile still needs it.
    taken.current?.();
    void sendPdf(waitingPdf).then((problem) => problem !== null && toast.error(problem));
  }, [waitingPdf, ready, sending, sendPdf]);

  const pdfReading = waitingPdf !== null || sending || (pdfSent && reading?.status === 'reading');
  return { reading, pdfReading, sendPdf };
}
