// "Show exactly what changes": the plan of every tool to set up, asked again whenever the list of
// tools changes.
import { useEffect, useState } from 'react';
import { Button } from '../../kit/ui/button';
import { useAppHost } from '../../bridge/host';
import type { PlanEntry, SetupTool, ToolPlan } from '../../bridge/records';
import { classify } from '../../domain/setup/texts';

type Plans = { kind: 'working' } | { kind: 'failed'; message: string } | { kind: 'ready'; plans: ToolPlan[] };

const KINDS: Record<PlanEntry['kind'], string> = { server: 'Connection', hooks: 'Hooks', skills: 'Skills' };

export function PlanView({ tools, onSignedOut }: { tools: SetupTool[]; onSignedOut: () => void }) {
  const setup = useAppHost().setup;
  const [plans, setPlans] = useState<Plans>({ kind: 'working' });
  const [asked, setAsked] = useState(0);
  const list = tools.join(',');

  useEffect(() => {
    if (!setup || list === '') return;
    let live = true;
    setPlans({ kind: 'working' });
    setup.plan(list.split(',') as SetupTool[]).then(
      (answer) => live && setPlans({ kind: 'ready', plans: answer }),
      (failure: unknown) => {
        if (!live) return;
        const told = classify('Quillon could not work out what set-up changes', failure);
        if (told.kind === 'signed_out') onSignedOut();
        else setPlans({ kind: 'failed', message: told.kind === 'offline' ? 'No connection. Nothing was written.' : told.message });
      },
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [setup, list, asked]);

  if (list === '') return <p>Tick a tool to see what changes.</p>;
  if (plans.kind === 'working') return <p>Working out exactly what changes…</p>;
  if (plans.kind === 'failed') {
    return (
      <div role="alert">
        <p>Quillon could not work out what changes. {plans.message}</p>
        <Button variant="ghost" onClick={() => setAsked((n) => n + 1)}>Try again</Button>
      </div>
    );
  }
  return (
    <div className="setup-plan">
      {plans.plans.map((plan) => (
        <section key={plan.tool} aria-label={plan.name}>
          <h3>{plan.name}</h3>
          {plan.problem && <p role="alert">{plan.problem} This one can’t be set up: the others carry on.</p>}
          {plan.alreadyConnected && <p>Already connected: only the hooks are added.</p>}
          {!plan.sessionEnd && <p>This tool has no end-of-session hook, so a session is read when you next open Quillon.</p>}
          {plan.byHand && <p>{plan.byHand}</p>}
          <ul>
            {plan.entries.map((entry) => (
              <li key={`${entry.kind}:${entry.file}`}>
                <b>{KINDS[entry.kind]}</b>{' '}
                {entry.how === 'command' && entry.command !== null ? `Runs: ${entry.command}` : entry.file}
                {entry.how === 'file' &&
                  ` · ${entry.fileExists ? 'This file exists. A copy is kept before anything is added.' : 'This file does not exist yet. It is created.'}`}
                {entry.problem && <p role="alert">{entry.problem}</p>}
                {entry.note && <p>{entry.note}</p>}
                <pre>{entry.adds}</pre>
              </li>
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}
