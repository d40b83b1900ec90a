// One agent-onboarding step rendered into the test's DOM, with what it did to read.
import { render } from '@testing-library/react';
import type { ComponentType } from 'react';
import type { ApiClient } from '../../src/api/client';
import type { AgentOnboarding, Session } from '../../src/api/records';
import type { FlowState, StepProps } from '../../src/features/onboarding/flow';
import { StepHolder, type StepNotes, newNotes } from './onboarding-step-holder';

export function renderStep(
  Step: ComponentType<StepProps>,
  given: { client: ApiClient; session: Session; record?: AgentOnboarding | null; state?: Partial<FlowState> },
): StepNotes {
  const notes = newNotes(given.state);
  render(<StepHolder step={Step} client={given.client} session={given.session} record={given.record ?? null} notes={notes} />);
  return notes;
}
