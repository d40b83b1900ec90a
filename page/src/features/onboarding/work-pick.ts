// Picking what the person does: the tool the onboarding suggests first, and for a person not yet
// set up, the personal cortel and the (empty) tool choice the service expects before anything else.
import type { ApiClient } from '../../api/client';
import type { Session } from '../../api/records';
import { cortelOnce } from './cortel-once';
import type { FlowState, WorkId } from './flow';

export interface Picked {
  session: Session;
  patch: Partial<FlowState>;
}

export async function pickWork(client: ApiClient, session: Session, work: WorkId): Promise<Picked> {
  let next = session;
  if (!session.onboarded) {
    next = await cortelOnce(client, session, { kind: 'personal', region: 'us' });
    await client.call('setOnboardingTools', { body: { aiTools: [], apps: [], writesCode: work === 'code' } });
  }
  return { session: next, patch: { work, tool: work === 'code' ? 'cc' : 'claude' } };
}
