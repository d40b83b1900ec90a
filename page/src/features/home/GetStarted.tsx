// Three steps for a cortel that holds nothing yet: connect an AI tool, add a document, ask.
import { Pip } from '../../kit/figures/pip';
import { Icon } from '../../kit/icons';
import { Button } from '../../kit/ui/button';
import { useCortel } from '../../shell/controller/controller';

interface Step {
  title: string;
  line: string;
  done: boolean;
  action: string;
  act: () => void;
}

export function GetStarted({ onboardingHref }: { onboardingHref: string }) {
  const { connections, groups, chat, session, setAddOpen, setChatOpen } = useCortel();
  const steps: Step[] = [
    {
      title: 'Connect an AI tool',
      line: 'ChatGPT, Claude or another AI tool can then find what you save, and save new things here.',
      done: connections.some((connection) => connection.status === 'ok'),
      action: 'Connect',
      act: () => {
        window.location.hash = session.flags.agent_onboarding ? onboardingHref : '#/settings/tools';
      },
    },
    {
      title: 'Add a document',
      line: 'A forecast, a contract or your meeting notes: anything you want to ask about later.',
      done:
        groups.some((group) => group.app === 'file' || group.app === 'web') ||
        chat.some((entry) => entry.k === 'ingest' && entry.job?.status === 'done'),
      action: 'Add',
      act: () => setAddOpen(true),
    },
    {
      title: 'Ask your first question',
      line: 'Every answer shows where it came from and when.',
      done: chat.some((entry) => entry.k === 'a' && entry.answer !== null),
      action: 'Ask',
      act: () => {
        setChatOpen(true);
        setTimeout(() => document.getElementById('box-in')?.focus(), 0);
      },
    },
  ];
  const done = steps.filter((step) => step.done).length;
  return (
    <div className="card get-started">
      <div className="row">
        <Pip size={64} mood="wave" />
        <div>
          <h2>Get started</h2>
          <div className="small muted">
            {done} of {steps.length} done
          </div>
        </div>
      </div>
      <p className="small">Three steps, and Quillon starts answering with your own sources.</p>
      <ol className="steps">
        {steps.map((step) => (
          <li key={step.title} className="row" data-done={step.done}>
            <span className="step-tick">{step.done ? <Icon name="check" size="sm" /> : null}</span>
            <div className="step-text">
              <b>{step.title}</b>
              <div className="small muted">{step.line}</div>
            </div>
            {!step.done && (
              <Button variant="outline" size="sm" onClick={step.act}>
                {step.action}
              </Button>
            )}
          </li>
        ))}
      </ol>
    </div>
  );
}
