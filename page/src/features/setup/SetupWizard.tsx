// The desktop set-up after the first sign-in: what was found and what will be read and changed,
// the tools set up one after another, and About you drafted from the kept projects. Its state
// machine is `useSetupWizard`; each screen draws itself in a file of its own, and this view puts
// the step list, the screen and the desk beside them together.
import type { ReactNode } from 'react';
import type { Clock } from '../../kit/format';
import { Button } from '../../kit/ui/button';
import { useAppHost, useDesktopSettings } from '../../bridge/host';
import type { SetupService } from '../../domain/setup/service';
import { AboutScreen } from './AboutScreen';
import { FoundScreen } from './FoundScreen';
import { SetupScene } from './SetupScene';
import { ConnectingList, SettingUpScreen } from './SettingUpScreen';
import { StepList } from './StepList';
import './setup.css';
import { type SetupStart, type SetupWizardState, useSetupWizard } from './use-setup-wizard';
import { outcomesOf, sceneOf } from './wizard-scene';

export type SetupWizardProps = Omit<SetupStart, 'setup'>;

export function SetupWizard(props: SetupWizardProps) {
  const host = useAppHost();
  if (!host.setup) throw new Error('Not implemented: desktop set-up needs the desktop app’s host (`AppHost.setup`)');
  return <Wizard {...props} setup={host.setup} signedOut={host.signedOut} />;
}

function Wizard({ signedOut, ...start }: SetupStart & { setup: SetupService; signedOut?: () => void }) {
  const host = useAppHost();
  const settings = useDesktopSettings();
  const calm = host.settings ? (settings?.calmMotion ?? null) : false;
  const wizard = useSetupWizard(start);
  return (
    <section className="page setup-wizard" data-view="Set up">
      <StepList step={wizard.step} outcomes={outcomesOf(wizard)} />
      <div className="setup-body">
        <ScreenBody wizard={wizard} clock={{ now: start.session.now, timeZone: start.session.timeZone }} onNotNow={start.onNotNow} signedOut={signedOut} />
      </div>
      <SetupScene calm={calm} {...sceneOf(wizard)} />
    </section>
  );
}

/** The screen's heading and body. The heading stays one element from screen to screen, so the
 * focus it took stays on it while the tools are set up and their outcomes come in. */
function ScreenBody({ wizard, clock, onNotNow, signedOut }: { wizard: SetupWizardState; clock: Clock; onNotNow: () => void; signedOut?: () => void }) {
  const { screen } = wizard;
  if (screen.kind === 'loading') return <p>Looking for your coding tools…</p>;
  const [heading, body] = screenOf(wizard, clock, onNotNow, signedOut);
  return (
    <>
      <h1 ref={wizard.heading} tabIndex={-1}>
        {heading}
      </h1>
      {body}
    </>
  );
}

function screenOf(wizard: SetupWizardState, clock: Clock, onNotNow: () => void, signedOut?: () => void): [string, ReactNode] {
  const { screen, connecting } = wizard;
  switch (screen.kind) {
    case 'loading':
      return ['', null];
    case 'signed_out':
      return ['You were signed out', (
        <>
          <p>Set-up stopped and the keys it made are gone. Sign in again to carry on from where you were.</p>
          <Button onClick={() => (signedOut ? signedOut() : window.location.assign('/'))}>Sign in</Button>
        </>
      )];
    case 'load_error':
      return ['Found on this computer', (
        <>
          <p role="alert">Quillon could not look for your coding tools. {screen.message}</p>
          <Button onClick={() => void wizard.load()}>Try again</Button>
          <Button variant="ghost" onClick={onNotNow}>Not now</Button>
        </>
      )];
    case 'found':
      if (connecting) return ['Setting up', <ConnectingList tools={connecting} />];
      return ['Found on this computer', (
        <FoundScreen
          screen={screen}
          clock={clock}
          ticked={wizard.ticked}
          leftOut={wizard.leftOut}
          toSetUp={wizard.toSetUp}
          error={wizard.error}
          showPlan={wizard.showPlan}
          onTick={wizard.tick}
          onLeaveOut={wizard.leaveOut}
          onPlan={wizard.togglePlan}
          onSignedOut={wizard.showSignedOut}
          onSetUp={() => void wizard.setUp(screen.found, screen.reader, wizard.toSetUp)}
          onNotNow={onNotNow}
        />
      )];
    case 'setting_up':
      return ['Setting up', <SettingUpScreen screen={screen} wizard={wizard} />];
    case 'about':
      return ['About you', <AboutScreen screen={screen} wizard={wizard} />];
  }
}
