// Three steps for a cortel that holds nothing yet: connect an AI tool, add a document, ask.
import { Pip } from '../../kit/figures/pip';
import { TickList, type Tick } from '../../kit/tick-list';
import { useCortelData, useSlice } from '../../controller/controller';

export function GetStarted({ onboardingHref }: { onboardingHref: string }) {
  const { connections, groups, session } = useCortelData();
  const { ask: { chat, setChatOpen }, add: { setAddOpen } } = useSlice('home');
  const steps: Tick[] = [
    {
      id: 'tool',
      title: 'Connect an AI tool',
      line: 'ChatGPT, Claude or another AI tool can then find what you save, and save new things here.',
      done: connections.some((connection) => connection.status === 'ok'),
      action: 'Connect',
      act: () => {
        window.location.hash = session.flags.agent_onboarding ? onboardingHref : '#/settings/tools';
      },
    },
    {
      id: 'document',
      title: 'Add a document',
      line: 'A forecast, a contract or your meeting notes: anything you want to ask about later.',
      done:
        groups.some((group) => group.app === 'file' || group.app === 'web') ||
        chat.some((entry) => entry.k === 'ingest' && entry.job?.status === 'done'),
      action: 'Add',
      act: () => setAddOpen(true),
    },
    {
      id: 'ask',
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
      <TickList ticks={steps} />
    </div>
  );
}
