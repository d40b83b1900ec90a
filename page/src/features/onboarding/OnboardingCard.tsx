// The agent onboarding card on home, and its compact form in the pane beside the map. Still to
// come: until then it shows nothing.
export function OnboardingCard(_props: { href: string; compact?: boolean }) {
  return null;
}
