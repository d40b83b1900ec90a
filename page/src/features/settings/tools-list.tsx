// The AI tools tab's first page: the connected tools, the tiles to connect one, and the
// technical details of the cortel's MCP server.
import type { Answered } from '../../api/client';
import { clockTime, type Clock, relativeDay } from '../../kit/format';
import { Icon } from '../../kit/icons';
import { useLoad } from '../../kit/load';
import type { Load } from '../../kit/load';
import { toast } from '../../kit/toast';
import { Switch } from '../../kit/ui/toggle';
import { AppIcon } from '../../domain/apps/apps';
import { LoadingRow } from '../../domain/pages';
import { connectedTools, orderedConnections, TOOL_IDS, toolGuide } from '../../domain/tool-guides';
import { ConnectionRow, serviceFailure } from './connection-row';
import { CopyLine } from './copy';
import { Row, Section } from './rows';
import { TabPage } from './tab-page';
import type { SettingsTabProps } from './tab-props';

type Developer = Answered<'getDeveloper'>;

const TOOLS_LEAD = 'Connect an AI tool once. It can then read from and save to Quillon.';

export function ToolsList({ session, client, cortel, agentCard, developer }: SettingsTabProps & { developer: Load<Developer> }) {
  const connected = orderedConnections(cortel.connections);
  const marked = connectedTools(cortel.connections);
  const count = (app: string) => connected.filter((connection) => connection.app === app).length;
  return (
    <TabPage title="AI tools" lead={TOOLS_LEAD}>
      {session.flags.agent_onboarding && agentCard}
      <Section title="Connected">
        {connected.length === 0 ? (
          <Row title="Nothing is connected yet" hint="Pick a tool below to connect it." />
        ) : (
          connected.map((connection) => (
            <ConnectionRow
              key={connection.id}
              connection={connection}
              repeated={count(connection.app) > 1}
              session={session}
              clock={cortel.clock}
              client={client}
              refresh={cortel.apps.refreshConnections}
              revoke={cortel.apps.revoke}
            />
          ))
        )}
      </Section>
      <Section title="Connect a tool">
        <div className="settings-tiles">
          {TOOL_IDS.map((id) => (
            <a key={id} className="settings-tile" href={`#/settings/tools/${id}`}>
              {id === 'other' ? <Icon name="plug" /> : <AppIcon app={id} />}
              <span>{toolGuide(id).name}</span>
              {marked.has(id) && (
                <span className="settings-nav-value" aria-label="Connected">
                  <Icon name="check" />
                </span>
              )}
            </a>
          ))}
        </div>
      </Section>
      <p className="settings-note">
        Apps that bring in what you read and say, like Google Drive and Slack, are in <a href="#/settings/apps">Your apps</a>.
      </p>
      <details className="settings-section">
        <summary>Technical details</summary>
        <TechnicalDetails developer={developer} client={client} clock={cortel.clock} />
      </details>
    </TabPage>
  );
}

function TechnicalDetails({ developer, client, clock }: { developer: Load<Developer>; client: SettingsTabProps['client']; clock: Clock }) {
  const capture = useLoad(() => client.call('getSessionCapture'), [client]);
  if (developer.error) return <Row title="Couldn’t load the details" hint={serviceFailure(developer.error)} />;
  if (!developer.data) return <LoadingRow />;
  const { mcpUrl, recentCalls } = developer.data;
  const last = capture.data?.lastCaptureAt;
  const setCapture = async (on: boolean) => {
    try {
      await client.call('setSessionCapture', { body: { on } });
      toast('Saved');
      capture.retry();
    } catch (error) {
      toast.error(serviceFailure(error));
    }
  };
  return (
    <>
      <Row title="MCP server address" hint="One address per cortel. Sign-in uses OAuth, and each sign-in shows as its own row under Connected." />
      <CopyLine text={mcpUrl} />
      <Row
        title="Session capture"
        hint={
          <>
            The desktop app saves decisions from each Codex, Claude Code or Cursor session. Guesses wait in To check. Each tool can be turned on or off in{' '}
            <a href="#/settings/automatic">Saved automatically</a>.
            {last ? ` Last session arrived ${relativeDay(last, clock)} at ${clockTime(last, clock)}.` : ''}
          </>
        }
      >
        {capture.data && <Switch aria-label="Session capture" checked={capture.data.on} onCheckedChange={(on) => void setCapture(on)} />}
      </Row>
      <dl className="settings-facts">
        <dt>Protocol</dt>
        <dd>MCP (Model Context Protocol), Streamable HTTP</dd>
        <dt>Sign-in</dt>
        <dd>OAuth 2.1</dd>
        <dt>Tools</dt>
        <dd>recall, remember, catch_up, search_sources, get_skill</dd>
        <dt>Resources</dt>
        <dd>About you, project pages</dd>
      </dl>
      <p className="settings-note">
        {`${recentCalls.length} calls in the last day from your AI tools. See them in `}
        <a href="#/settings/activity">Activity</a>.
      </p>
    </>
  );
}
