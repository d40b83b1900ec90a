// The agent onboarding, where the person's AI tool sets up the cortel with them. Still to come:
// until then it shows nothing.
import type { ApiClient } from '../../api/client';
import type { Session } from '../../api/records';

export interface AgentOnboardingProps {
  client: ApiClient;
  session: Session;
  /** Leaves the first run for the signed-in window. */
  open: () => void;
}

export function AgentOnboarding(_props: AgentOnboardingProps) {
  return null;
}
