// To check: what waits for the person's answer. Its page is still to come.
import { ViewToCome } from '../../shell/placeholder';

export function ToCheck(_props: { q: Record<string, string> }) {
  return <ViewToCome title="To check" />;
}
