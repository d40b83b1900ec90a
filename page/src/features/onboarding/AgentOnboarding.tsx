// The agent onboarding, where the person's AI tool sets up the cortel with them: the page around
// the steps (logo, the step, the foot link, the desk beside it), the record followed live, the
// steps kept in the window's history, and the draft the service keeps of where the person is.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ApiError, type ApiClient } from '../../api/client';
import type { AgentOnboarding as OnboardingRecord, AgentOnboardingEvent, Session } from '../../api/records';
import { AppearanceButton } from '../../kit/appearance';
import { LoadError } from '../../kit/empty';
import { Logo } from '../../kit/mark';
import { CortelDesk } from './CortelDesk';
import { deskCounts, deskSentence, deskStage, recordDesk, toolWord } from './desk-feed';
import { type DeskPart, mergeDesk } from './desk-merge';
import { FRESH_FLOW, draftOf } from './draft';
import { firstStep } from './first-step';
import type { DeskSource, FlowState, OnboardingStep, StepProps } from './flow';
import { followOnboarding } from './follow';
import { useLinksJob } from './links-job';
import { LinksStrip } from './LinksStrip';
import './onboarding.css';
import { stripShown } from './picked';
import { useStepHistory } from './step-history';
import { AskStep } from './steps/AskStep';
import { LinksStep } from './steps/LinksStep';
import { LiveStep } from './steps/LiveStep';
import { PasteStep } from './steps/PasteStep';
import { PickedStep } from './steps/PickedStep';
import { QuickStep } from './steps/QuickStep';
import { StartStep } from './steps/StartStep';
import { ToolStep } from './steps/ToolStep';
import { pickWork } from './work-pick';

export interface AgentOnboardingProps {
  client: ApiClient;
  session: Session;
  /** Leaves the first run for the signed-in window. */
  open: () => void;
}

const LOAD_FAILED = 'Quillon couldn’t reach the service. Check your connection, then try again.';

/** Steps where the person sorts things and may stay, so the tool's progress does not pull them away. */
const WORKING = new Set<OnboardingRecord['status']>(['connected', 'reading', 'choosing', 'saving']);

interface Picked {
  part: DeskPart;
  /** The record as it was when these were kept: once it changes, it holds them itself. */
  at: string | null;
}

export function AgentOnboarding({ client, session: given, open }: AgentOnboardingProps) {
  const [session, setSession] = useState(given);
  const [state, setState] = useState<FlowState>(FRESH_FLOW);
  const [record, setRecord] = useState<OnboardingRecord | null>(null);
  const [events, setEvents] = useState<AgentOnboardingEvent[]>([]);
  const [heardAt, setHeardAt] = useState(() => Date.now());
  const [failure, setFailure] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const [parts, setParts] = useState<Partial<Record<Exclude<DeskSource, 'picked'>, DeskPart>>>({});
  const [picked, setPicked] = useState<Picked | null>(null);
  const { step, go, replace } = useStepHistory();
  const starting = useRef<Promise<OnboardingRecord | null> | null>(null);

  const openRecord = record && record.status !== 'failed' ? record : null;
  const recordId = record?.id ?? null;

  // Where to open: once, from the service's record and the address.
  useEffect(() => {
    let live = true;
    setFailure(null);
    (async () => {
      const current = await client.call('currentAgentOnboarding');
      const asked = new URLSearchParams(window.location.search).get('step');
      const first = firstStep(current, asked, given.onboarded);
      let next = first.step;
      let patch = first.patch;
      if (first.pickWork) {
        try {
          const chosen = await pickWork(client, given, first.pickWork);
          if (!live) return;
          setSession(chosen.session);
          patch = { ...patch, ...chosen.patch };
          next = 'links';
        } catch {
          next = 'start';
        }
      }
      if (!live) return;
      setState((now) => ({ ...now, ...patch }));
      setRecord(first.record);
      replace(next);
    })().catch((error: unknown) => {
      if (live) setFailure((error instanceof ApiError && error.refusal) || LOAD_FAILED);
    });
    return () => {
      live = false;
    };
  }, [client, given, attempt, replace]);

  // The record is followed while it is open; a new record starts a new follow.
  useEffect(() => {
    if (!recordId) return;
    return followOnboarding(client, recordId, (followed) => {
      setRecord(followed.record);
      setEvents(followed.events);
      setHeardAt(followed.heardAt);
    });
  }, [client, recordId]);

  const ensureRecord = useCallback(async (): Promise<OnboardingRecord | null> => {
    if (openRecord) return openRecord;
    starting.current ??= client.call('startAgentOnboarding').then(
      ({ session: fresh }) => {
        setEvents([]);
        setHeardAt(Date.now());
        setRecord(fresh);
        return fresh;
      },
      () => null,
    );
    const started = await starting.current;
    starting.current = null;
    return started;
  }, [client, openRecord]);

  // The links step (unless editing from a review) and the tool step need a record to hand out.
  useEffect(() => {
    if (step === 'tool' || (step === 'links' && !state.fromReview)) {
      if (!openRecord) void ensureRecord();
    }
  }, [step, state.fromReview, openRecord, ensureRecord]);

  // The tool step moves on once the tool speaks; "ask" gives way while the tool still works.
  const status = record?.status;
  useEffect(() => {
    if (step === 'tool' && status && status !== 'waiting' && status !== 'failed') replace('live');
    if (step === 'ask' && status && WORKING.has(status)) replace('live');
  }, [step, status, replace]);

  // Every change of step is kept with the open record, so a reload comes back to it.
  const latest = useRef(state);
  latest.current = state;
  const openId = openRecord?.id ?? null;
  useEffect(() => {
    if (!step || step === 'start' || !openId) return;
    client.call('saveOnboardingDraft', { params: { id: openId }, body: draftOf(step, latest.current) }).catch(() => {
      // The draft only helps a later visit; this one goes on without it.
    });
  }, [client, step, openId]);

  const update = useCallback((patch: Partial<FlowState>) => setState((now) => ({ ...now, ...patch })), []);
  const forgetPdf = useCallback(() => update({ pdf: null }), [update]);
  const links = useLinksJob(client, state.jobId, state.pdf, forgetPdf);
  const linksWait = state.jobId !== null && !state.linksKept;
  const goOn = useCallback(() => go(linksWait ? 'picked' : 'ask'), [go, linksWait]);
  // Steps take their rows on screen off the desk themselves when they go.
  const changedAt = useRef<string | null>(null);
  changedAt.current = record?.updatedAt ?? null;
  const setDesk = useCallback((source: DeskSource, part: DeskPart | null) => {
    if (source === 'picked') setPicked(part ? { part, at: changedAt.current } : null);
    else setParts((all) => ({ ...all, [source]: part ?? undefined }));
  }, []);

  const desk = useMemo(() => {
    const keptLinks = picked && picked.at === (record?.updatedAt ?? null) ? picked.part : null;
    return mergeDesk([recordDesk(record, events), parts.quick, parts.paste, keptLinks, parts.screen].filter((part): part is DeskPart => Boolean(part)));
  }, [record, events, parts, picked]);

  if (failure !== null) {
    return (
      <div className="first-run-failed" data-view="Get started">
        <LoadError message={failure} retry={() => setAttempt((n) => n + 1)} />
      </div>
    );
  }
  if (!step) return null;

  const props: StepProps = { client, session, record, linksJob: links.reading, state, update, go, goOn, ensureRecord, setDesk, open };
  const tool = toolWord(record, state.tool);
  const counts = deskCounts(desk.items);
  const body = (() => {
    switch (step) {
      case 'start':
        return <StartStep {...props} onSession={setSession} />;
      case 'tool':
        return <ToolStep {...props} heardAt={heardAt} />;
      case 'live':
        return <LiveStep {...props} heardAt={heardAt} />;
      case 'links':
        return <LinksStep {...props} />;
      case 'picked':
        return <PickedStep {...props} sendPdf={links.sendPdf} pdfReading={links.pdfReading} />;
      case 'quick':
        return <QuickStep {...props} />;
      case 'paste':
        return <PasteStep {...props} />;
      case 'ask':
        return <AskStep {...props} />;
    }
  })();

  return (
    <div className="auth-page first-run agent-onboarding" data-view="Get started" data-step={step}>
      <main className="auth-main">
        <header className="auth-head">
          <Logo size={26} />
        </header>
        <div className="auth-body stack">
          {stripShown(step, state, links.reading) && <LinksStrip job={links} step={step} update={update} go={go} />}
          {body}
          {step !== 'start' && step !== 'ask' && (
            <p className="agent-foot">
              <button type="button" className="link-button" onClick={open}>
                Go to Home, I’ll finish later
              </button>
            </p>
          )}
        </div>
      </main>
      <aside className="auth-aside agent-side">
        <div className="agent-side-head">
          <AppearanceButton />
        </div>
        <CortelDesk projects={desk.projects} items={desk.items} stage={deskStage(step, record)} />
        <p className="agent-sentence">{deskSentence(step, record, tool)}</p>
        <p className="agent-desk-counts">{counts.line}</p>
        {counts.byKind.length > 0 && (
          <ul className="agent-kinds">
            {counts.byKind.map((kind) => (
              <li key={kind.label}>
                <b>{kind.n}</b> {kind.label}
              </li>
            ))}
          </ul>
        )}
      </aside>
    </div>
  );
}
