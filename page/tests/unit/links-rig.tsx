// As much of the onboarding's page around the steps as the links step and the review lean on: the
// flow's state, the links job followed, the strip, the record started on demand, and a button
// back to the links. Shared by the DOM tests and the browser fixture.
import { useCallback, useRef, useState } from 'react';
import type { ApiClient } from '../../src/api/client';
import type { AgentOnboarding, Session } from '../../src/api/records';
import type { DeskPart } from '../../src/features/onboarding/desk-merge';
import type { DeskSource, FlowState, OnboardingStep, StepProps } from '../../src/features/onboarding/flow';
import { LinksStrip } from '../../src/features/onboarding/LinksStrip';
import { useLinksJob } from '../../src/features/onboarding/links-job';
import { stripShown } from '../../src/features/onboarding/picked';
import { LinksStep } from '../../src/features/onboarding/steps/LinksStep';
import { PickedStep } from '../../src/features/onboarding/steps/PickedStep';

const SESSION = { user: { id: 'u1' }, cortel: { id: 'c1' }, onboarded: false } as unknown as Session;

export const FLOW_START: FlowState = {
  work: null, style: null, tool: 'claude', links: [], pdf: null, jobId: null, sentLinks: null, linksKept: false,
  firstAnswerKept: false, fromReview: false, focusLink: null, pickedReturn: null,
};

export interface LinksRigProps {
  client: ApiClient;
  first: OnboardingStep;
  state?: Partial<FlowState>;
  onDesk?: (source: DeskSource, part: DeskPart | null) => void;
}

export function LinksRig({ client, first, state: given, onDesk }: LinksRigProps) {
  const [step, setStep] = useState(first);
  const [state, setState] = useState<FlowState>({ ...FLOW_START, ...given });
  const update = useCallback((patch: Partial<FlowState>) => setState((now) => ({ ...now, ...patch })), []);
  const job = useLinksJob(client, state.jobId, state.pdf, () => update({ pdf: null }));
  const record = useRef<AgentOnboarding | null>(null);
  const ensureRecord = useCallback(async () => (record.current ??= (await client.call('startAgentOnboarding')).session), [client]);
  const desk = useRef(onDesk);
  const setDesk = useCallback((source: DeskSource, part: DeskPart | null) => desk.current?.(source, part), []);
  const props: StepProps = {
    client, session: SESSION, record: null, linksJob: job.reading, state, update, go: setStep, goOn: () => setStep('ask'),
    ensureRecord, setDesk, open: () => {},
  };
  return (
    <main data-step={step}>
      {stripShown(step, state, job.reading) && <LinksStrip job={job} step={step} update={update} go={setStep} />}
      {step === 'links' && <LinksStep {...props} />}
      {step === 'picked' && <PickedStep {...props} sendPdf={job.sendPdf} pdfReading={job.pdfReading} />}
      <button type="button" onClick={() => setStep('links')}>
        Back to the links
      </button>
    </main>
  );
}
