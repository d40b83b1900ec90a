// The page of one saved item. Still to come.
import { ViewToCome } from '../../shell/placeholder';

export function NotePage(_props: { id: string }) {
  return <ViewToCome title="Saved item" />;
}
