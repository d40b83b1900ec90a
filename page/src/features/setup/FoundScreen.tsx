// The first screen: the coding tools and projects found on this computer, what pressing Set up
// reads and changes, and the button that is the person's agreement to it.
import { TOOL_NAMES } from '../../api/ai-tools';
import { type Clock, countPhrase, sentences, shortDate } from '../../kit/format';
import { Button } from '../../kit/ui/button';
import type { SetupTool } from '../../bridge/records';
import { PlanView } from './PlanView';
import { ToolLogo } from './ToolLogo';
import { versionNumber } from './tool-version';
import { type Screen, usable } from './use-setup-wizard';
import { NOT_VERIFIED, READING_WAITS } from './words';

export interface FoundScreenProps {
  screen: Extract<Screen, { kind: 'found' }>;
  /** The session's clock: a project's last day is written in its time zone, as every date is. */
  clock: Clock;
  ticked: Set<SetupTool>;
  leftOut: Set<string>;
  toSetUp: SetupTool[];
  error: string | null;
  showPlan: boolean;
  onTick: (tool: SetupTool, on: boolean) => void;
  onLeaveOut: (key: string, out: boolean) => void;
  onPlan: () => void;
  onSignedOut: () => void;
  onSetUp: () => void;
  onNotNow: () => void;
}

/** "18 Dec", or null when the discovery's time is not one. */
function lastDay(text: string, clock: Clock): string | null {
  return Number.isNaN(Date.parse(text)) ? null : shortDate(text, clock);
}

export function FoundScreen(props: FoundScreenProps) {
  const { screen, clock, ticked, leftOut, toSetUp, error } = props;
  const { found, reader, history, areas } = screen;
  const missing = found.tools.filter((tool) => !tool.found).map((tool) => tool.name);
  const historyText = history === 'thirty_days'
    ? 'Sessions begun on this computer in the last 30 days, in the projects you leave ticked, and sessions from now on.'
    : 'Quillon was used on this computer before, so it reads only from now: sessions that end after you press Set up, in the projects you leave ticked.';
  const readerText = reader.kind === 'ready'
    ? `${reader.agent}, your own coding assistant, does the reading, on your own plan.`
    : reader.exists
      ? sentences(reader.reason, READING_WAITS)
      : 'No coding assistant on this computer can do the reading, so our cloud does it. The project names and session titles, and the newest 20 sessions, go to it.';
  return (
    <>
      <p>
        Quillon looked for your coding tools and the projects you used them in. It noted only the folder and the time of each
        session. Nothing you typed or said has been read.
      </p>
      <h2>Coding tools</h2>
      <ul className="setup-tools">
        {found.tools.filter((tool) => tool.found).map((tool) => {
          const version = tool.version === null ? null : versionNumber(tool.version);
          const details = [
            ...(version ? [`Version ${version}`] : []),
            `${countPhrase(tool.sessions, 'session')} in the last 30 days`,
            ...(tool.verified ? [] : [NOT_VERIFIED]),
          ];
          return (
            <li key={tool.tool}>
              <ToolLogo tool={tool.tool} />
              <label>
                <input type="checkbox" checked={usable(tool) && ticked.has(tool.tool)} disabled={!usable(tool)}
                  onChange={(event) => props.onTick(tool.tool, event.target.checked)} />
                {tool.name}
              </label>
              <span className="small muted"> {details.join(' · ')}</span>
              {tool.problem && <p role="alert">{tool.problem}</p>}
            </li>
          );
        })}
      </ul>
      {missing.length > 0 && <p className="small muted">Not found: {missing.join(', ')}.</p>}
      <h2>Projects</h2>
      {found.projects.length === 0 ? (
        <p>No coding sessions in the last 30 days. Quillon will read new ones as they end.</p>
      ) : (
        <>
          <p className="small muted">Untick a project and Quillon never reads it.</p>
          <ul className="setup-projects">
            {found.projects.map((project) => {
              const date = lastDay(project.lastAt, clock);
              return (
                <li key={project.key}>
                  <label>
                    <input type="checkbox" checked={!leftOut.has(project.key)} onChange={(event) => props.onLeaveOut(project.key, !event.target.checked)} />
                    {project.label}
                  </label>
                  <span className="small muted">
                    {' '}
                    {countPhrase(project.sessions, 'session')}
                    {date ? ` · last ${date}` : ''}
                    {project.tools.length > 0 ? ` · ${project.tools.map((tool) => TOOL_NAMES[tool]).join(', ')}` : ''}
                  </span>
                </li>
              );
            })}
          </ul>
        </>
      )}
      <h2>What happens when you press Set up</h2>
      <dl>
        <dt>What is read</dt>
        <dd>{`${historyText} ${readerText}`}</dd>
        <dt>What is changed</dt>
        <dd>Each ticked tool gets Quillon as a connection it can ask, a hook that saves a session when it ends, a note at the start of a session, and the Quillon skills.</dd>
        <dt>Which areas the tools get</dt>
        <dd>
          {areas.length > 0
            ? `Every area you can add to: ${areas.join(', ')}. Each key works for this cortel only and stops working when you sign out.`
            : 'The tools get none of your areas: you have no area to add to.'}
        </dd>
      </dl>
      <Button variant="link" onClick={props.onPlan}>{props.showPlan ? 'Hide what changes' : 'Show exactly what changes'}</Button>
      {props.showPlan && <PlanView tools={toSetUp} onSignedOut={props.onSignedOut} />}
      {error && <p role="alert">{error}</p>}
      <Button disabled={toSetUp.length === 0} onClick={props.onSetUp}>{error ? 'Try again' : 'Set up'}</Button>
      <Button variant="ghost" onClick={props.onNotNow}>Not now</Button>
      {toSetUp.length === 0 && <p className="small muted">Tick a tool to set up.</p>}
      <p className="small muted">Pressing Set up is your agreement to this.</p>
    </>
  );
}
