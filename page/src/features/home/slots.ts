import type { ReactNode } from 'react';

/** What other parts of the window place on home, handed in by the shell's view table. */
export interface HomeSlots {
  /** The agent onboarding card and the getting-started list, shown with `agent_onboarding`. */
  onboarding?: ReactNode;
  /** Their compact forms, for the pane beside the map. */
  onboardingCompact?: ReactNode;
  /** The card that tells how the reading of the person's files goes. */
  reading?: ReactNode;
}
