// The agent onboarding, where the person's AI tool sets up the cortel with them. Still to come:
// until then its place says so.
import type { ApiClient } from '../../api/client';
import type { Session } from '../../api/records';
import { ViewToCome } from '../../shell/placeholder';

export interface AgentOnboardingProps {
  client: ApiClient;
  session: Session;
  /** Leaves the first run for the signed-in window. */
  open: () => void;
}

export function AgentOnboarding(_props: AgentOnboardingProps) {
  return <ViewToCome title="Get started" />;
}
