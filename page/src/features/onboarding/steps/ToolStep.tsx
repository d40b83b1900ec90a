// Setting up with an AI tool: how to add Quillon to the chosen tool, then the prompt with the
// one-time code to paste into a new chat there. The page moves on by itself once the tool speaks.
import { useEffect, useState } from 'react';
import type { Answered } from '../../../api/client';
import { copyText } from '../../../kit/copy';
import { Button } from '../../../kit/ui/button';
import {
  clientFor,
  firstLine,
  furtherSteps,
  installLink,
  toolCommands,
  toolGuide,
  type DeveloperClient,
} from '../../../domain/tool-guides';
import { ONBOARDING_TOOLS, type StepProps } from '../flow';
import { useQuiet } from '../quiet';

/** The guide's first line, saying what it is for: "Copy your link, to add Quillon to Claude." */
export function addLine(line: string, name: string, other: boolean): string {
  const bare = line.replace(/[.:]\s*$/, '');
  return `${bare}, to add Quillon${other ? '' : ` to ${name}`}.`;
}

export function ToolStep({ client, session, record, state, update, go, heardAt }: StepProps & { heardAt: number }) {
  const [clients, setClients] = useState<readonly DeveloperClient[]>([]);
  const quiet = useQuiet(heardAt);
  const tool = state.tool;
  const guide = toolGuide(tool);
  const other = tool === 'other';
  const name = guide.name;
  const who = other ? 'your AI tool' : name;

  useEffect(() => {
    let live = true;
    client.call('getDeveloper').then(
      (answer: Answered<'getDeveloper'>) => live && setClients(answer.clients),
      () => {
        // Without the service's commands the steps still show the link and the guide.
      },
    );
    return () => {
      live = false;
    };
  }, [client]);

  const service = clientFor(clients, tool);
  const commands = toolCommands(service);
  const mcpUrl = session.cortel.mcpUrl;
  const install = installLink(tool, mcpUrl);
  const prompt = record && record.status !== 'failed' ? record.prompt : null;
  const silent = quiet && record?.status === 'waiting';

  return (
    <section className="agent-step" data-step="tool">
      <h1 className="auth-title">Set up with your AI tool</h1>
      <p className="muted">Add Quillon to your AI tool, then paste one prompt there. It asks you before it saves anything.</p>
      <div className="agent-chips" role="group" aria-label="Your AI tool">
        {ONBOARDING_TOOLS.map((id) => (
          <button key={id} type="button" className="agent-chip" aria-pressed={id === tool} onClick={() => update({ tool: id })}>
            {toolGuide(id).name}
          </button>
        ))}
      </div>
      <a className="small" href={guide.guide.href} target="_blank" rel="noopener noreferrer">
        {guide.guide.label}
      </a>
      <ol className="agent-steps">
        <li>
          <p>{addLine(firstLine(guide, commands), name, other)}</p>
          {install !== null && guide.installLabel && (
            <Button asChild size="sm">
              <a href={install}>{guide.installLabel}</a>
            </Button>
          )}
          {guide.terminal && commands.length > 0 ? (
            commands.map((command) => <CopyBox key={command} text={command} label="Copy" />)
          ) : (
            !guide.terminal && <CopyBox text={mcpUrl} label="Copy link" />
          )}
        </li>
        {furtherSteps(guide, service).map((step) => (
          <li key={step}>
            <p>{step}</p>
          </li>
        ))}
        {session.ownCortels > 1 && (
          <li>
            <p>{`When ${who} signs you in and asks which cortel to use, pick ${session.cortel.name}.`}</p>
          </li>
        )}
        <li>
          <p>{other ? 'Then paste this in a new chat there:' : `Then paste this in a new ${name} chat:`}</p>
          {prompt ? <CopyBox text={prompt} label="Copy prompt" block /> : <p className="muted">Getting your code…</p>}
        </li>
      </ol>
      <p className="agent-status" role="status">
        {silent
          ? `Nothing from ${who} yet. Check that Quillon is added ${other ? 'there' : `in ${name}`} and that you pasted the prompt in a new chat.`
          : `Waiting for ${who}. This page moves on by itself.`}
      </p>
      <details className="fold">
        <summary>{`What ${who} can see and save`}</summary>
        <p className="small">
          {`When you sign in, you choose what ${who} may do with your Work and Personal projects: read and save, read only, or nothing. Setup needs read and save for at least one. Change it any time in `}
          <a href="#/settings/tools">Settings → AI tools</a>.
        </p>
      </details>
      {guide.note && (
        <details className="fold">
          <summary>Which plans it works on</summary>
          <p className="small">{guide.note}</p>
        </details>
      )}
      <div className="agent-links">
        <button type="button" className="link-button" onClick={() => go('quick')}>
          Answer a few quick questions instead
        </button>
        {tool === 'gpt' && (
          <button type="button" className="link-button" onClick={() => go('paste')}>
            Paste what ChatGPT knows instead
          </button>
        )}
      </div>
    </section>
  );
}

/** Text to paste elsewhere, with its copy button. */
export function CopyBox({ text, label, block }: { text: string; label: string; block?: boolean }) {
  return (
    <div className={block ? 'agent-copy block' : 'agent-copy'}>
      {block ? <pre className="agent-code">{text}</pre> : <code className="agent-code">{text}</code>}
      <Button size="sm" variant={block ? 'default' : 'outline'} onClick={() => copyText(text)}>
        {label}
      </Button>
    </div>
  );
}
