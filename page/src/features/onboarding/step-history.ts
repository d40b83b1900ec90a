// The onboarding's steps as entries of the window's history: moving on pushes an entry, and the
// browser's back and forward buttons return to the step an entry holds, without a reload.
import { useCallback, useEffect, useState } from 'react';
import { type OnboardingStep, STEPS } from './flow';

const KEY = 'onboardingStep';

function stepIn(state: unknown): OnboardingStep | null {
  const held = state && typeof state === 'object' ? (state as Record<string, unknown>)[KEY] : null;
  return typeof held === 'string' && (STEPS as readonly string[]).includes(held) ? (held as OnboardingStep) : null;
}

/** Keeps what else the entry holds (the app's own router may keep something there too). */
function withStep(step: OnboardingStep): Record<string, unknown> {
  const state: unknown = window.history.state;
  return { ...(state && typeof state === 'object' ? state : {}), [KEY]: step };
}

export interface StepHistory {
  /** Null until the first step is known. */
  step: OnboardingStep | null;
  /** Moves to a step with an entry of its own. */
  go: (step: OnboardingStep) => void;
  /** Puts a step in place of the current entry: the first step, or one the page moves on to by
   * itself (going back to the step it left would only move on again). */
  replace: (step: OnboardingStep) => void;
}

export function useStepHistory(): StepHistory {
  const [step, setStep] = useState<OnboardingStep | null>(null);

  useEffect(() => {
    const returned = (event: PopStateEvent) => {
      const held = stepIn(event.state);
      if (held) setStep(held);
    };
    window.addEventListener('popstate', returned);
    return () => window.removeEventListener('popstate', returned);
  }, []);

  const go = useCallback((next: OnboardingStep) => {
    window.history.pushState(withStep(next), '');
    setStep(next);
  }, []);
  const replace = useCallback((next: OnboardingStep) => {
    window.history.replaceState(withStep(next), '');
    setStep(next);
  }, []);
  return { step, go, replace };
}
