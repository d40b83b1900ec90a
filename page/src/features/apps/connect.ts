// Connecting an outside app: the service hands out a sign-in token, the connection window signs
// the person in to the app, and the service then connects it.
import type { Answered, ApiClient } from '../../api/client';
import { appOf, WORK_ACCOUNT_NEEDED } from '../../api/catalogue';
import { openConnectWindow } from '../../domain/connect-kit';
import type { ConnectOpener } from '../../controller/types';

/** How the connection window ended: authorised, closed by the person, or failed. */
export type ConnectOutcome = 'closed' | 'failed' | Answered<'connectConnector'>;

/** Apps whose connection needs a work or school Microsoft account. */
const workAccountApps = new Set(['sharepoint', 'teams']);

/** Runs the connection of `app`; a failed route call is passed on to the caller. */
export async function connectApp(
  client: ApiClient,
  app: string,
  say: (message: string) => void,
  opener: ConnectOpener = openConnectWindow,
): Promise<ConnectOutcome> {
  const { session } = await client.call('startConnectorSession', { params: { id: app } });
  if (session) {
    const outcome = await opener(session.token);
    if (outcome === 'close') return 'closed';
    if (outcome !== 'connect') {
      console.error(`The connection window of ${app} failed (${outcome.type}): ${outcome.message}`);
      const name = appOf(app).name;
      say(workAccountApps.has(app) ? `${name} didn’t connect. ${WORK_ACCOUNT_NEEDED}` : `${name} didn’t connect. Try again.`);
      return 'failed';
    }
  }
  return client.call('connectConnector', { params: { id: app } });
}
