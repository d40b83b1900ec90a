// The map and the list in one view (when the session's `cortel_combined_view` flag is on). Its
// page is still to come.
import { ViewToCome } from '../../shell/placeholder';

export function MapAndList() {
  return <ViewToCome title="Map and list" />;
}
