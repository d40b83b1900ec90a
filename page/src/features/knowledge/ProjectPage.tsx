// The page of one project. Still to come.
import { ViewToCome } from '../../shell/placeholder';

export function ProjectPage(_props: { id: string }) {
  return <ViewToCome title="Project" />;
}
