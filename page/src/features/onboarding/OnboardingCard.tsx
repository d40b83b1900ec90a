// The agent onboarding card on home, and its compact form in the pane beside the map: how a setup
// in progress goes, or the prompt that starts one, and the links that wait to be reviewed.
import { useCortelData } from '../../controller/controller';
import { Button } from '../../kit/ui/button';
import { cx } from '../../kit/ui/cx';
import { homeCard, setupAddress } from './home-cards';
import { PromptBox } from './PromptBox';
import { useCurrentOnboarding } from './use-current';
import './home-cards.css';

export function OnboardingCard({ href, compact = false }: { href: string; compact?: boolean }) {
  const { client, connections } = useCortelData();
  const { current, prompt, retry } = useCurrentOnboarding(client, (now) => {
    const card = homeCard(now);
    return card.kind === 'setup' && card.prompt;
  });
  if (!current) return null;
  const card = homeCard(current);
  if (card.kind === 'none') return null;
  const className = cx('card onboarding-card', compact && 'compact');
  if (card.kind === 'progress') {
    return (
      <section className={className} aria-label="Setup in progress">
        <h2>Setup in progress</h2>
        <p className="small">{card.line}</p>
        <Button asChild variant="outline" size="sm">
          <a href={href}>Back to setup</a>
        </Button>
      </section>
    );
  }
  const toolConnected = connections.some((connection) => connection.status === 'ok');
  return (
    <section className={className} aria-label={card.title}>
      <h2>{card.title}</h2>
      {card.review && (
        <p className="small">
          We read your links. Keep what’s right and fix what’s close.{' '}
          <Button asChild variant="outline" size="sm">
            <a href={setupAddress(href, 'picked')}>Review what we picked up</a>
          </Button>
        </p>
      )}
      {card.prompt && (
        <>
          <p className="small">
            {toolConnected ? (
              'Paste this in a new chat in your AI tool. '
            ) : (
              <>
                Add Quillon to your AI tool in <a href="#/settings/tools">Settings → AI tools</a>, then paste this in a new chat there.{' '}
              </>
            )}
            It looks at your work and asks you before it saves anything.
          </p>
          <PromptBox prompt={prompt} retry={retry} compact={compact} />
        </>
      )}
    </section>
  );
}
