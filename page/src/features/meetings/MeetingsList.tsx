// The list of all meetings. Still to come.
import { ViewToCome } from '../../shell/placeholder';

export function MeetingsList() {
  return <ViewToCome title="Meetings" />;
}
