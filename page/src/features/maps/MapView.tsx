// The map of the cortel. Its page is still to come.
import { ViewToCome } from '../../shell/placeholder';

export function MapView(_props: { view?: string; focus?: string }) {
  return <ViewToCome title="Map" />;
}
