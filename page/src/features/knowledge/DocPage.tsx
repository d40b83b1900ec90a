// The page of one document. Still to come.
import { ViewToCome } from '../../shell/placeholder';

export function DocPage(_props: { id: string }) {
  return <ViewToCome title="Document" />;
}
