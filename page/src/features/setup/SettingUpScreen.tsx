// The second screen: each tool being set up, then how each one went, with a try again for the
// ones that failed and the step on to About you.
import { TOOL_NAMES } from '../../api/ai-tools';
import { countPhrase, sentences } from '../../kit/format';
import { Button } from '../../kit/ui/button';
import type { ToolOutcome } from '../../domain/setup/client';
import type { SetupTool } from '../../bridge/records';
import { ToolLogo } from './ToolLogo';
import type { KeptScreen, SetupWizardState } from './use-setup-wizard';
import { NOT_VERIFIED } from './words';

/** The tools while they are set up. */
export function ConnectingList({ tools }: { tools: SetupTool[] }) {
  return (
    <ul className="setup-outcomes">
      {tools.map((tool) => (
        <li key={tool}>
          <ToolLogo tool={tool} />
          {TOOL_NAMES[tool]} · Setting up…
        </li>
      ))}
    </ul>
  );
}

export function SettingUpScreen({ screen, wizard }: { screen: KeptScreen; wizard: SetupWizardState }) {
  const { retrying, retryError, continuing, continueError } = wizard;
  const anyFailed = screen.record.outcomes.some((outcome) => !outcome.ok);
  return (
    <>
      <p>Each tool is connected on its own. A problem with one does not stop the others.</p>
      {screen.notices.map((notice) => (
        <p key={notice} role="alert">{notice}</p>
      ))}
      <ul className="setup-outcomes">
        {screen.record.outcomes.map((outcome) => (
          <OutcomeRow key={outcome.tool} outcome={outcome} />
        ))}
      </ul>
      {anyFailed && (
        <>
          {retryError && <p role="alert">{retryError}</p>}
          <Button variant="ghost" disabled={retrying !== null} onClick={() => void wizard.retry(screen)}>
            {retrying ? 'Trying again…' : 'Try the tools that failed again'}
          </Button>
        </>
      )}
      {continueError && <p role="alert">{continueError}</p>}
      <Button disabled={continuing || retrying !== null} onClick={() => void wizard.carryOn(screen)}>
        {continuing ? 'Saving…' : continueError ? 'Try again' : 'Continue'}
      </Button>
    </>
  );
}

function OutcomeRow({ outcome }: { outcome: ToolOutcome }) {
  const name = TOOL_NAMES[outcome.tool];
  if (!outcome.ok) {
    return (
      <li>
        <ToolLogo tool={outcome.tool} />
        {name} · Not set up
        <p role="alert">{sentences(outcome.error, outcome.step === 'key' ? 'Nothing was written for it.' : `Quillon’s entries for ${name} were not written.`)}</p>
      </li>
    );
  }
  const { result } = outcome;
  const parts = [
    result.alreadyConnected ? 'Already connected' : 'Connected',
    ...(result.hooks ? ['Hooks added'] : []),
    ...(result.skills.length > 0 ? [`${countPhrase(result.skills.length, 'skill')} added`] : []),
    ...(result.verified ? [] : [NOT_VERIFIED]),
  ];
  return (
    <li>
      <ToolLogo tool={outcome.tool} />
      {name} · {parts.join(' · ')}
      {result.byHand && <p>{result.byHand}</p>}
    </li>
  );
}
