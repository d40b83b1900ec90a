// "Activity": every time an AI tool read from or added to the cortel.
import { appId, appOf } from '../../api/catalogue';
import { EmptyState } from '../../kit/empty';
import { type Clock } from '../../kit/format';
import { useLoad } from '../../kit/load';
import { Button } from '../../kit/ui/button';
import { AppIcon } from '../../domain/apps/apps';
import { goTo } from '../../kit/router';
import { whenLabel } from './company-history';
import { Loaded } from './parts';
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

const ACTIONS: Record<string, string> = {
  recall: 'Asked',
  remember: 'Saved',
  catch_up: 'Caught up on',
  search_sources: 'Searched',
  get_skill: 'Used a saved instruction',
  reviewer_sign_in: 'Signed in',
  open_original: 'Opened',
};
const BARE = new Set(['catch_up', 'reviewer_sign_in']);

/** A tool's mark and name; a tool the catalogue does not know keeps the name the service gave. */
function ToolName({ app }: { app: string }) {
  return (
    <span className="row">
      <AppIcon app={app} size="sm" />
      {appId(app) === app ? appOf(app).name : app}
    </span>
  );
}

export function ActivityTab({ client, session, cortel }: SettingsTabProps) {
  const activity = useLoad(() => client.call('getActivity'), [client]);
  const clock: Clock = { now: Date.now(), timeZone: session.timeZone };
  const connected = cortel.connections.some((connection) => connection.status === 'ok');
  return (
    <TabPage title="Activity" lead="Every time an AI tool read from or added to your cortel.">
      <Loaded load={activity}>
        {({ entries }) =>
          entries.length === 0 ? (
            <EmptyState
              compact
              title="Nothing yet"
              line="When an AI tool looks something up in your cortel or saves to it, you’ll see it here."
              action={
                <Button size="sm" variant="outline" onClick={() => goTo('#/settings/tools')}>
                  {connected ? 'See your AI tools' : 'Connect an AI tool'}
                </Button>
              }
            />
          ) : (
            <table className="settings-table">
              <thead>
                <tr>
                  <th>When</th>
                  <th>Tool</th>
                  <th>What it did</th>
                  <th>About</th>
                  <th>Result</th>
                </tr>
              </thead>
              <tbody>
                {entries.map((entry, index) => {
                  const when = whenLabel(entry.at, clock);
                  return (
                    <tr key={index}>
                      <td>{when.startsWith('Today ') ? when.slice(6) : when}</td>
                      <td>
                        <ToolName app={entry.app} />
                      </td>
                      <td>{ACTIONS[entry.action] ?? entry.action}</td>
                      <td>{BARE.has(entry.action) ? entry.query : `“${entry.query}”`}</td>
                      <td>{entry.result}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )
        }
      </Loaded>
    </TabPage>
  );
}
