// One agent-onboarding step rendered into the test's DOM on its own, handed what the page around
// would hand it: the flow's state (changed by the step), the record, and a note of where it goes
// and what the desk gets.
import { cleanup, render } from '@testing-library/react';
import { type ComponentType, useCallback, useState } from 'react';
import { afterEach, beforeEach, vi } from 'vitest';
import type { ApiClient } from '../../src/api/client';
import type { AgentOnboarding, Session } from '../../src/api/records';
import { FRESH_FLOW } from '../../src/features/onboarding/draft';
import type { DeskPart } from '../../src/features/onboarding/desk-merge';
import type { DeskSource, FlowState, OnboardingStep, StepProps } from '../../src/features/onboarding/flow';
import type { RecordedRequest } from '../../../tests/fake-service/world';
import { type Loopback, useLoopback } from './loopback';


/** What the step did, read by the test. */
export interface StepNotes {
  /** The steps gone to, in order; "on" for each `goOn`. */
  went: (OnboardingStep | 'on')[];
  opened: number;
  desk: Partial<Record<DeskSource, DeskPart | null>>;
  state: FlowState;
}

function newNotes(state: Partial<FlowState> = {}): StepNotes {
  return { went: [], opened: 0, desk: {}, state: { ...FRESH_FLOW, ...state } };
}

interface StepHolderProps {
  step: ComponentType<StepProps>;
  client: ApiClient;
  session: Session;
  record: AgentOnboarding | null;
  notes: StepNotes;
}

function StepHolder({ step: Step, client, session, notes, ...given }: StepHolderProps) {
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

export interface StepRig {
  loopback: Loopback;
  /** A client signed in as Maya, new for each test, and her session. */
  readonly client: ApiClient;
  readonly session: Session;
  show(Step: ComponentType<StepProps>, given?: { record?: AgentOnboarding | null; state?: Partial<FlowState> }): StepNotes;
  /** The requests of these routes the service received since the test began, in order. */
  sent(...routes: string[]): Promise<RecordedRequest[]>;
}

/** Starts the loopback service for the test file and signs Maya in before each test. */
export function useStepRig(): StepRig {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  // Each test talks to the loopback service and may wait for it; a loaded machine needs the room.
  vi.setConfig({ testTimeout: 30_000 });
  const loopback = useLoopback();
  let client: ApiClient | undefined;
  let session: Session | undefined;
  beforeEach(async () => {
    client = await loopback.signedInClient();
    session = await client.call('getSession');
  });
  afterEach(cleanup);
  const the = <T,>(value: T | undefined): T => {
    if (value === undefined) throw new Error('No one is signed in yet');
    return value;
  };
  return {
    loopback,
    get client() {
      return the(client);
    },
    get session() {
      return the(session);
    },
    show: (Step, given = {}) => {
      const notes = newNotes(given.state);
      render(<StepHolder step={Step} client={the(client)} session={the(session)} record={given.record ?? null} notes={notes} />);
      return notes;
    },
    sent: async (...routes) => (await loopback.requests()).filter((request) => routes.includes(request.route ?? '')),
  };
}
