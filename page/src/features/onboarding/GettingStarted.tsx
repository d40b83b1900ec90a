// The "Getting started" list on home, and its compact form in the pane beside the map. Still to
// come: until then it shows nothing.
export function GettingStarted(_props: { compact?: boolean }) {
  return null;
}
