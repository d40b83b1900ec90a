// The page of one meeting. Still to come.
import { ViewToCome } from '../../shell/placeholder';

export function MeetingPage(_props: { id: string; t: string | null }) {
  return <ViewToCome title="Meeting" />;
}
