// One agent-onboarding step on its own, handed what the page around would hand it: the flow's
// state (changed by the step), the record, and note-takers for where it goes and what the desk gets.
import { act, render } from '@testing-library/react';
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

export interface StepRig {
  /** The steps gone to, in order; "on" for each `goOn`. */
  went: (OnboardingStep | 'on')[];
  opened: number;
  desk: Partial<Record<DeskSource, DeskPart | null>>;
  state: FlowState;
  setRecord: (record: AgentOnboarding | null) => void;
}

export function renderStep(
  Step: ComponentType<StepProps>,
  given: { client: ApiClient; session: Session; record?: AgentOnboarding | null; state?: Partial<FlowState> },
): StepRig {
  const rig: StepRig = { went: [], opened: 0, desk: {}, state: { ...FIRST_STATE, ...given.state }, setRecord: () => {} };
  function Around() {
    const [state, setState] = useState(rig.state);
    const [record, setRecord] = useState(given.record ?? null);
    rig.state = state;
    rig.setRecord = (next) => act(() => setRecord(next));
    const setDesk = useCallback((source: DeskSource, part: DeskPart | null) => void (rig.desk[source] = part), []);
    return (
      <Step
        client={given.client}
        session={given.session}
        record={record}
        linksJob={null}
        state={state}
        update={(patch) => setState((now) => ({ ...now, ...patch }))}
        go={(step) => rig.went.push(step)}
        goOn={() => rig.went.push('on')}
        ensureRecord={async () => record}
        setDesk={setDesk}
        open={() => (rig.opened += 1)}
      />
    );
  }
  render(<Around />);
  return rig;
}
