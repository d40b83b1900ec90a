// Files and links dropped anywhere on the page. Still to come.
export function DropTarget(_props: { projectId: string | null }) {
  return null;
}
