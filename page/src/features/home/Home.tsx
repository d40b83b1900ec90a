// Home: what the cortel holds today. Its page is still to come.
import { ViewToCome } from '../../shell/placeholder';

export function Home(_props: { onboardingHref: string }) {
  return <ViewToCome title="Home" />;
}
