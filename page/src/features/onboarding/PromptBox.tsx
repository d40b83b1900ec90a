// The setup prompt as a card shows it, with its copy button.
import { copyText } from '../../kit/copy';
import { Button } from '../../kit/ui/button';
import type { Prompt } from './use-current';

export function PromptBox({ prompt, retry, compact = false }: { prompt: Prompt; retry: () => void; compact?: boolean }) {
  if (prompt.state === 'failed') {
    return (
      <p className="small" role="alert">
        Your code didn’t come. Check your connection and try again.{' '}
        <Button variant="outline" size="sm" onClick={retry}>
          Try again
        </Button>
      </p>
    );
  }
  const text = prompt.state === 'ready' ? prompt.text : null;
  return (
    <div className="onboarding-prompt">
      {!compact && <pre className="onboarding-prompt-text">{text ?? 'Getting your code…'}</pre>}
      <Button size="sm" disabled={text === null} onClick={() => text !== null && copyText(text)}>
        Copy prompt
      </Button>
    </div>
  );
}
