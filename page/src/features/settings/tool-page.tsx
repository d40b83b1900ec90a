// The page of one AI tool: how to connect it step by step, with the commands the service gives
// for it, and a check that the new connection arrived.
import { useRef, useState } from 'react';
import type { Answered } from '../../api/client';
import type { Connection } from '../../api/records';
import type { Load } from '../../kit/load';
import { Button } from '../../kit/ui/button';
import {
  clientFor, firstLine, furtherSteps, installLink, promptFor, TOOL_IDS, toolCommands, toolGuide, type ToolId, toolOfApp,
} from '../../domain/tool-guides';
import { copyText, CopyLine } from './copy';
import type { SettingsTabProps } from './tab-props';

/** How often "Check it works" looks, and how long it waits between looks. */
export const CHECK_TRIES = 5;
export const CHECK_PAUSE_MS = 1000;

type Check = 'checking' | 'found' | 'missing' | null;

const working = (connections: readonly Connection[], id: ToolId) =>
  connections.filter((connection) => connection.status === 'ok' && toolOfApp(connection.app) === id).length;

const lowerFirst = (text: string) => text.charAt(0).toLowerCase() + text.slice(1);

interface PageProps extends SettingsTabProps {
  tool: ToolId;
  developer: Load<Answered<'getDeveloper'>>;
}

export function ToolPage({ tool, session, client, cortel, developer }: PageProps) {
  const guide = toolGuide(tool);
  const other = tool === 'other';
  const title = other ? 'another tool' : guide.name;
  const who = other ? 'your AI tool' : guide.name;
  const connected = working(cortel.connections, tool);
  const atOpen = useRef(connected);
  const [check, setCheck] = useState<Check>(null);
  const service = clientFor(developer.data?.clients ?? [], tool);
  const commands = toolCommands(service);
  const line = firstLine(guide, commands);
  const mcpUrl = session.cortel.mcpUrl;

  const runCheck = async () => {
    setCheck('checking');
    for (let attempt = 1; attempt <= CHECK_TRIES; attempt += 1) {
      if (await arrived()) {
        setCheck('found');
        return;
      }
      if (attempt < CHECK_TRIES) await new Promise((resolve) => setTimeout(resolve, CHECK_PAUSE_MS));
    }
    setCheck('missing');
  };
  const arrived = async () => {
    try {
      if (working(await cortel.apps.refreshConnections(), tool) > atOpen.current) return true;
      return !other && (await client.call('checkConnection', { body: { app: tool } })).found;
    } catch (error) {
      console.error('Quillon could not check the AI tool', error);
      return false;
    }
  };
  const missing = atOpen.current > 0 ? `No new sign-in from ${who} yet.` : `${other ? 'Your AI tool' : guide.name} isn’t connected yet.`;
  const link = installLink(tool, mcpUrl);

  return (
    <section className="settings-tab" data-view={`Connect ${title}`}>
      <a href="#/settings/tools">AI tools</a>
      <h2 className="settings-tab-title">{`Connect ${title}`}</h2>
      <p className="settings-tab-lead">
        {connected > 0 ? `${connected} connected. Follow the same steps to add it on another computer.` : 'Not connected yet'}
      </p>
      <nav className="settings-strip" aria-label="AI tools">
        {TOOL_IDS.map((id) => (
          <a key={id} className="settings-tile" href={`#/settings/tools/${id}`} aria-current={id === tool ? 'page' : undefined}>
            {toolGuide(id).name}
          </a>
        ))}
      </nav>
      {guide.note && <p className="settings-note">{guide.note}</p>}
      <a href={guide.guide.href} target="_blank" rel="noopener noreferrer">{guide.guide.label}</a>
      <ol className="settings-steps">
        <li>
          {link !== null && guide.installLabel ? (
            <>
              <p>{`Open ${guide.name} with Quillon filled in.`}</p>
              <Button asChild>
                <a href={link}>{guide.installLabel}</a>
              </Button>
              {commands.length > 0 && (
                <>
                  <p>{`If it doesn’t open, ${lowerFirst(guide.firstLine)}`}</p>
                  <CopyLine text={commands[0]!} />
                </>
              )}
            </>
          ) : guide.terminal ? (
            <>
              <p>{line}</p>
              {commands.map((command, index) => (
                <CopyLine key={command} text={command} primary={index === 0} />
              ))}
            </>
          ) : (
            <>
              <p>{line}</p>
              <div className="settings-command">
                <input className="settings-code" readOnly aria-label="Quillon’s link" value={mcpUrl} />
                <Button onClick={() => copyText(mcpUrl)}>Copy link</Button>
              </div>
            </>
          )}
          {commands.length > 0 && (
            <div className="settings-strip">
              <Button variant="outline" size="sm" onClick={() => copyText(promptFor(guide.name, line, commands))}>Copy as a prompt</Button>
            </div>
          )}
          {service?.plugin && service.plugin.commands.length > 0 && (
            <>
              <p>Or add it by hand:</p>
              <CopyLine text={service.command} />
            </>
          )}
        </li>
        <li>
          {furtherSteps(guide, service).map((step) => (
            <p key={step}>{step}</p>
          ))}
          {guide.tryIt && <p>{guide.tryIt}</p>}
          {session.ownCortels > 1 && <p>{`When ${who} signs you in and asks which cortel to use, pick ${session.cortel.name}.`}</p>}
        </li>
        <li>
          <p>Check that Quillon sees it.</p>
          <Button variant="outline" size="sm" disabled={check === 'checking'} onClick={() => void runCheck()}>Check it works</Button>
          {check !== null && (
            <p role="status">
              {check === 'checking' ? 'Checking…' : check === 'found' ? 'Connected. It’s listed under AI tools.' : `${missing} Finish signing in, then check again.`}
            </p>
          )}
          {guide.listCommand && (
            <p>
              Or run <code>{guide.listCommand}</code> and look for Quillon.
            </p>
          )}
        </li>
      </ol>
      {guide.source && <p className="settings-note">{guide.source}</p>}
    </section>
  );
}
