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

const WEB = new Set(['http:', 'https:']);
const WEB_OR_MAIL = new Set(['http:', 'https:', 'mailto:']);

function linkOf(text: string | null | undefined, schemes: ReadonlySet<string>): string | null {
  if (!text) return null;
  try {
    const address = new URL(text);
    return schemes.has(address.protocol) ? address.href : null;
  } catch {
    return null;
  }
}

/**
 * An address from outside (the service, a file the cortel read) as the page may link to it: an
 * absolute http or https address, else none. Script, data, file and other programs' schemes are
 * never put behind a link nor handed to the browser, since the page runs with the program's
 * commands at hand.
 */
export function webLink(text: string | null | undefined): string | null {
  return linkOf(text, WEB);
}

/** As `webLink`, and also a mailto address (a message's sender, say). */
export function webOrMailLink(text: string | null | undefined): string | null {
  return linkOf(text, WEB_OR_MAIL);
}
