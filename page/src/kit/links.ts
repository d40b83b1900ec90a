import type { ItemLink } from '../api/records';
import { clipTime } from './format';

/** Where the source of a memory, citation or change lives in the page. */
export function linkHref(link: ItemLink): string {
  switch (link.kind) {
    case 'meeting':
      return `#/meeting/${encodeURIComponent(link.recordingId)}${link.atMs === null ? '' : `?t=${clipTime(link.atMs)}`}`;
    case 'document':
      return `#/doc/${encodeURIComponent(link.sourceId)}`;
    default:
      return `#/project/${encodeURIComponent(link.projectId)}`;
  }
}
