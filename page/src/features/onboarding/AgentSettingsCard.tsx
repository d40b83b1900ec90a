// The AI tools tab's card for a person who never set up through an AI tool: the prompt to paste.
import { useCortelData } from '../../controller/controller';
import { isWorking } from './home-cards';
import { PromptBox } from './PromptBox';
import { type CurrentOnboarding, useCurrentOnboarding } from './use-current';
import './home-cards.css';

const shown = (current: CurrentOnboarding) => !current.ran && !(current.record && isWorking(current.record.status));

export function AgentSettingsCard() {
  const { client } = useCortelData();
  const { current, prompt, retry } = useCurrentOnboarding(client, shown);
  if (!current || !shown(current)) return null;
  return (
    <section className="card onboarding-card" aria-label="Set up with your AI tool">
      <h2>Set up with your AI tool</h2>
      <p className="small">
        Connect your AI tool below if it isn’t yet, then paste this in a new chat there. It looks at your work and asks you before it saves
        anything.
      </p>
      <PromptBox prompt={prompt} retry={retry} />
    </section>
  );
}
