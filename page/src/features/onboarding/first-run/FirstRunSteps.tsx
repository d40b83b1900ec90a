// The classic first run: account, who it is for, tools, three questions, areas or apps, and the
// walkthrough that connects ChatGPT or Claude, beside a drawing of the cortel that grows. The
// state lives in `useFirstRun`; each step draws itself from it, and this frame puts them together
// under the progress bar, with the failure line and the foot's buttons.
import type { ComponentType } from 'react';
import { Logo } from '../../../kit/mark';
import { Button } from '../../../kit/ui/button';
import { CortelDrawing } from '../drawing/CortelDrawing';
import '../onboarding.css';
import { STAGE_TITLES, minutesLeft, toolName } from './plan';
import { Side } from './Side';
import { captionOf } from './story';
import { AboutStep } from './steps/AboutStep';
import { AccountStep, type CodeFormProps } from './steps/AccountStep';
import { AreasStep } from './steps/AreasStep';
import { BringStep } from './steps/BringStep';
import { ConnectStep } from './steps/ConnectStep';
import { ToolsStep } from './steps/ToolsStep';
import { WhoStep } from './steps/WhoStep';
import { type Failure, type FirstRun, type FirstRunStart, useFirstRun } from './use-first-run';
import { walkthroughs } from './walkthrough';

export { FAILED, type AppConnect } from './use-first-run';
export type { CodeFormProps } from './steps/AccountStep';

export interface FirstRunStepsProps extends FirstRunStart {
  codeForm: ComponentType<CodeFormProps>;
  inviteOnly: ComponentType;
}

export function FirstRunSteps({ codeForm, inviteOnly, ...start }: FirstRunStepsProps) {
  const run = useFirstRun(start);
  const { stage, k, n, step, session } = run;
  const walking = stage === 'connect';
  const footHidden = walking && run.sub > 1 && run.sub < walkthroughs[run.tool].length;
  return (
    <div className="auth-page first-run" data-view="Get started">
      <main className={stage === 'account' ? 'auth-main narrow' : 'auth-main'}>
        <header className="auth-head">
          <Logo size={26} />
          <span className="header-space" />
          <span className="small muted">{session?.product.name ?? 'Quillon'}</span>
        </header>
        <div className="auth-body stack">
          <div className="first-run-progress">
            <p className="small muted">
              Step {k} of {n} · {STAGE_TITLES[stage]}
            </p>
            <div className="first-run-bar" role="progressbar" aria-valuemin={0} aria-valuemax={n} aria-valuenow={k}>
              <span style={{ width: `${(k / n) * 100}%` }} />
            </div>
            <p className="small muted">About {minutesLeft(k, n)} minutes left</p>
          </div>
          <StepBody run={run} start={start} codeForm={codeForm} />
          {run.failure && (
            <p className="auth-error" role="alert">
              <FailureLine failure={run.failure} inviteOnly={inviteOnly} />
            </p>
          )}
          {!footHidden && (
            <div className="first-run-foot">
              {step > (session ? 2 : 1) && (
                <Button variant="ghost" onClick={run.back}>
                  Back
                </Button>
              )}
              <span className="grow" />
              {k === n ? <OpenCortel run={run} open={start.open} /> : step >= 2 && (
                <Button disabled={!run.canContinue} onClick={() => void run.carryOn()}>
                  Continue
                </Button>
              )}
            </div>
          )}
        </div>
      </main>
      <aside className="auth-aside first-run-side">
        <CortelDrawing story={run.story} caption={captionOf(run.standing)} />
        <Side stage={stage} picked={run.ticked.length + run.chosenApps.length} answers={run.answers} things={run.bring.things} tool={toolName(run.tool)} />
      </aside>
    </div>
  );
}

function StepBody({ run, start, codeForm }: { run: FirstRun; start: FirstRunStart; codeForm: ComponentType<CodeFormProps> }) {
  switch (run.stage) {
    case 'account':
      return <AccountStep run={run} client={start.client} options={start.options} codeForm={codeForm} />;
    case 'who':
      return <WhoStep run={run} />;
    case 'tools':
      return <ToolsStep run={run} />;
    case 'about':
      return <AboutStep run={run} />;
    case 'areas':
      return <AreasStep run={run} />;
    case 'bring':
      return <BringStep run={run} />;
    case 'connect':
      return <ConnectStep run={run} asked={start.asks.tool} />;
  }
}

function FailureLine({ failure, inviteOnly: InviteOnly }: { failure: Failure; inviteOnly: ComponentType }) {
  switch (failure.kind) {
    case 'account_exists':
      return (
        <>
          There is already an account with that email. <a href="/">Sign in</a>
        </>
      );
    case 'invite_only':
      return <InviteOnly />;
    case 'text':
      return failure.text;
  }
}

/** The last step's button, which opens once the test sentence arrived (or is skipped). */
function OpenCortel({ run, open }: { run: FirstRun; open: () => void }) {
  const { worked, busy } = run;
  return (
    <div className="stack end">
      <Button disabled={!worked || busy} title={worked ? undefined : 'Try the test sentence first'} onClick={() => void run.finish()}>
        Open your cortel
      </Button>
      {!worked && (
        <p className="small muted">
          Opens after the test works.{' '}
          <button type="button" className="link-button" onClick={open}>
            Skip for now
          </button>
        </p>
      )}
    </div>
  );
}
