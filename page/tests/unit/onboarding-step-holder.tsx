// One agent-onboarding step on its own, handed what the page around would hand it: the flow's
// state (changed by the step), the record, and a note of where it goes and what the desk gets.
import { type ComponentType, useCallback, useState } from 'react';
import type { ApiClient } from '../../src/api/client';
import type { AgentOnboarding, Session } from '../../src/api/records';
import type { DeskPart } from '../../src/features/onboarding/desk-merge';
import type { DeskSource, FlowState, OnboardingStep, StepProps } from '../../src/features/onboarding/flow';

export const FIRST_STATE: FlowState = {
  work: null,
  style: null,
  tool: 'claude',
  links: [],
  pdf: null,
  jobId: null,
  sentLinks: null,
  linksKept: false,
  firstAnswerKept: false,
  fromReview: false,
  focusLink: null,
  pickedReturn: null,
};

/** What the step did, read by the test. */
export interface StepNotes {
  /** The steps gone to, in order; "on" for each `goOn`. */
  went: (OnboardingStep | 'on')[];
  opened: number;
  desk: Partial<Record<DeskSource, DeskPart | null>>;
  state: FlowState;
}

export function newNotes(state: Partial<FlowState> = {}): StepNotes {
  return { went: [], opened: 0, desk: {}, state: { ...FIRST_STATE, ...state } };
}

export interface StepHolderProps {
  step: ComponentType<StepProps>;
  client: ApiClient;
  session: Session;
  record: AgentOnboarding | null;
  notes: StepNotes;
}

export function StepHolder({ step: Step, client, session, notes, ...given }: StepHolderProps) {
  const [state, setState] = useState(notes.state);
  const { record } = given;
  notes.state = state;
  const setDesk = useCallback((source: DeskSource, part: DeskPart | null) => void (notes.desk[source] = part), [notes]);
  return (
    <Step
      client={client}
      session={session}
      record={record}
      linksJob={null}
      state={state}
      update={(patch) => setState((now) => ({ ...now, ...patch }))}
      go={(step) => notes.went.push(step)}
      goOn={() => notes.went.push('on')}
      ensureRecord={async () => record}
      setDesk={setDesk}
      open={() => (notes.opened += 1)}
    />
  );
}
