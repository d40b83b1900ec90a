// Small pieces the answer steps share: the sentence of a failure, and the links to other steps.
import { Button } from '../../../kit/ui/button';
import type { OnboardingStep, StepProps } from '../flow';

export function FailureLine({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <p className="form-error" role="alert">
      {text}
    </p>
  );
}

export function StepLinks({ go, links }: { go: StepProps['go']; links: readonly (readonly [OnboardingStep, string])[] }) {
  return (
    <div className="onboarding-links">
      {links.map(([step, label]) => (
        <Button key={step} variant="link" size="sm" onClick={() => go(step)}>
          {label}
        </Button>
      ))}
    </div>
  );
}
