// The AI tool at work, followed live: what it is doing, the question it put to the person, the
// projects to choose from, what arrived, and how it ended.
import { useState } from 'react';
import { ApiError } from '../../../api/client';
import type { AgentOnboarding } from '../../../api/records';
import { Button } from '../../../kit/ui/button';
import { countsLine } from '../desk-merge';
import { clientOf } from '../desk-feed';
import type { StepProps } from '../flow';
import {
  PROGRESS,
  type ToolName,
  arrived,
  askedSentence,
  liveName,
  liveView,
  namesList,
  progressAt,
  projectCount,
} from '../live-words';
import { useQuiet } from '../quiet';

export const CHOOSE_FAILED = 'That didn’t save. Check your connection and try again.';

export function LiveStep({ client, record, go, goOn, heardAt }: StepProps & { heardAt: number }) {
  const quiet = useQuiet(heardAt);
  if (!record) {
    return (
      <section className="agent-step" data-step="live">
        <h1 className="auth-title">Your AI tool is looking at your work</h1>
      </section>
    );
  }
  const tool = liveName(clientOf(record)?.tool ?? null);
  const view = liveView(record);
  const quick = (
    <button type="button" className="link-button" onClick={() => go('quick')}>
      Answer a few quick questions instead
    </button>
  );

  switch (view) {
    case 'failed':
      return (
        <section className="agent-step" data-step="live" data-live="failed">
          <h1 className="auth-title">This setup stopped</h1>
          <p className="muted">
            {record.failure === 'replaced'
              ? 'A newer setup started, maybe in another tab or on another device. Everything already saved stays.'
              : 'The code ran out after 30 minutes without anything from your AI tool. Everything already saved stays.'}
          </p>
          <WhatArrived record={record} />
          <div className="agent-actions">
            <Button onClick={() => go('tool')}>Start again</Button>
            {quick}
          </div>
        </section>
      );
    case 'done':
      return (
        <section className="agent-step" data-step="live" data-live="done">
          <h1 className="auth-title">Your cortel is set up</h1>
          <p className="muted">
            {record.counts.saved > 0
              ? `${tool.lead} saved what you chose. Its guesses wait in To check, to keep in one click.`
              : `${tool.lead} brought in what you chose. It all waits in To check, to keep in one click.`}
          </p>
          <p className="agent-counts">{countsLine(record.counts)}</p>
          <WhatArrived record={record} />
          <div className="agent-actions">
            <Button onClick={goOn}>Next: ask it something</Button>
          </div>
        </section>
      );
    case 'choose':
      return (
        <section className="agent-step" data-step="live" data-live="choose">
          <h1 className="auth-title">Which projects should it bring in?</h1>
          <p className="muted">
            {`${tool.lead} found ${projectCount(record.proposed.length)}. Untick any you’d rather leave out and press the button under the list. ${tool.lead} checks this list before it saves anything.`}
          </p>
          <ProjectChoice client={client} record={record} />
        </section>
      );
    case 'asked':
      return <AskedView client={client} record={record} tool={tool} />;
    case 'working':
      return (
        <section className="agent-step" data-step="live" data-live="working">
          <Working record={record} tool={tool} />
          {quiet && (
            <p className="agent-status" role="status">
              {`Nothing new from ${tool.inner} for a few minutes. It may still be working in its chat; check there, or `}
              <button type="button" className="link-button" onClick={() => go('quick')}>
                answer a few quick questions instead
              </button>
              .
            </p>
          )}
          <WhatArrived record={record} />
        </section>
      );
  }
}

function Working({ record, tool }: { record: AgentOnboarding; tool: ToolName }) {
  const at = progressAt(record);
  const folder = clientOf(record)?.folder;
  const [heading, lead] =
    record.status === 'saving'
      ? [`Saving what ${tool.inner} found`, 'What you told it is saved. What it guessed waits in To check.']
      : record.status === 'choosing'
        ? [`Your turn: answer ${tool.inner}`, `You chose ${namesList(record.chosen ?? [])}. Answer ${tool.inner} in its chat and it saves them.`]
        : [`${tool.lead} is looking at your work`, `It’s going through what it knows about your projects. Then it asks you in ${tool.inner} which ones to bring in.`];
  return (
    <>
      <h1 className="auth-title">{heading}</h1>
      <p className="muted">{lead}</p>
      {record.status === 'saving' && <p className="agent-counts">{countsLine(record.counts)}</p>}
      <ol className="agent-progress">
        {PROGRESS.map((line, index) => (
          <li key={line} className={index < at ? 'done' : index === at ? 'now' : undefined} aria-current={index === at ? 'step' : undefined}>
            {index === 0 ? `${tool.lead} connected${folder ? ` · ${folder}` : ''}` : line}
          </li>
        ))}
      </ol>
    </>
  );
}

function AskedView({ client, record, tool }: { client: StepProps['client']; record: AgentOnboarding; tool: ToolName }) {
  const asked = record.asked;
  if (!asked) return null;
  const choosing = record.status === 'choosing' && record.chosen === null;
  return (
    <section className="agent-step" data-step="live" data-live="asked">
      <h1 className="auth-title">{`Your turn: answer ${tool.inner}`}</h1>
      <p className="muted">{`${askedSentence(record, tool)} Answer in ${tool.inner}.`}</p>
      {asked.stop === 'about_you' && <p className="agent-counts">{countsLine(record.counts)}</p>}
      <div className="agent-asked">
        <h2>{`${tool.lead} asked`}</h2>
        <p>{asked.question}</p>
        {!choosing && asked.projects.length > 0 && (
          <ul>
            {asked.projects.map((name) => (
              <li key={name}>{name}</li>
            ))}
          </ul>
        )}
      </div>
      {choosing && (
        <>
          <h2 className="agent-subhead">Leave any out?</h2>
          <p className="muted">{`Untick them and press the button under the list, then answer ${tool.inner}. It checks this list before it saves anything.`}</p>
          <ProjectChoice client={client} record={record} />
        </>
      )}
    </section>
  );
}

/** The projects the tool proposed, all ticked at first, and the button that sends the ticked ones. */
function ProjectChoice({ client, record }: { client: StepProps['client']; record: AgentOnboarding }) {
  const names = record.proposed.map((project) => project.name);
  const [ticked, setTicked] = useState<string[]>(names);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  // A new proposal starts with all of it ticked again; the same one keeps the person's ticks.
  const [proposed, setProposed] = useState(names.join('\n'));
  if (proposed !== names.join('\n')) {
    setProposed(names.join('\n'));
    setTicked(names);
  }

  const choose = async () => {
    setBusy(true);
    setFailure(null);
    try {
      await client.call('chooseOnboardingProjects', { params: { id: record.id }, body: { projects: ticked } });
    } catch (error) {
      setFailure((error instanceof ApiError && error.refusal) || CHOOSE_FAILED);
    } finally {
      setBusy(false);
    }
  };
  const n = ticked.length;
  return (
    <div className="agent-choice">
      <ul className="agent-projects">
        {record.proposed.map((project) => (
          <li key={project.name}>
            <label>
              <input
                type="checkbox"
                checked={ticked.includes(project.name)}
                onChange={(event) =>
                  setTicked((all) => (event.target.checked ? names.filter((name) => name === project.name || all.includes(name)) : all.filter((name) => name !== project.name)))
                }
              />
              <span>
                <b>{project.name}</b>
                {project.summary && <span className="small muted">{project.summary}</span>}
              </span>
            </label>
          </li>
        ))}
      </ul>
      <Button disabled={busy || n === 0} onClick={() => void choose()}>
        {n === 1 ? 'Use this 1 project' : `Use these ${n} projects`}
      </Button>
      {failure && (
        <p className="auth-error" role="alert">
          {failure}
        </p>
      )}
    </div>
  );
}

function WhatArrived({ record }: { record: AgentOnboarding }) {
  const { about, projects } = arrived(record);
  if (about.length === 0 && projects.length === 0) return null;
  return (
    <div className="agent-arrived">
      {about.length > 0 && (
        <ul className="agent-about">
          {about.map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      )}
      {projects.map((project) => (
        <div key={project.name} className="agent-arrived-project">
          <h3>{project.name}</h3>
          <ul>
            {project.items.map((line, index) => (
              <li key={`${index}-${line}`}>{line}</li>
            ))}
          </ul>
          {project.more > 0 && <p className="small muted">{`and ${project.more} more`}</p>}
        </div>
      ))}
    </div>
  );
}
