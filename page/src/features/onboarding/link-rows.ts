// The rows of the links step: what each row is, the sentence a filled row shows when it does not fit
// its kind, the LinkedIn PDF's rules, and how a link is named when shown back to the person.
import { isValidLink } from '../../api/links';
import type { ProfileLink, ProfileLinkKind } from '../../api/records';
import { EXTRA_LINK, LINK_ROWS, MOST_LINK_ROWS } from './flow';

export const PDF_TYPE = 'application/pdf';
/** 5 MB: the most the service reads of a profile saved as PDF. */
export const PDF_MOST_BYTES = 5242880;
export const PDF_HOW = 'On your LinkedIn profile, choose More, then Save to PDF.';
const NOT_PDF = 'That isn’t a PDF. Save the profile from LinkedIn as PDF.';
const PDF_TOO_BIG = 'That PDF is over 5 MB. Save the profile again, or leave it out.';

const MOST_LINK_LENGTH = 500;

export interface LinkRowShape {
  kind: ProfileLinkKind;
  label: string;
  placeholder: string;
  /** The sample address the row's check names. */
  sample: string;
}

/** What row `index` is: the four fixed rows, then "Something else", then "Another page". */
export function linkRow(index: number): LinkRowShape {
  const fixed = LINK_ROWS[index];
  if (fixed) return { kind: fixed.kind, label: fixed.label, placeholder: fixed.sample, sample: fixed.sample };
  const label = EXTRA_LINK.labels[Math.min(index - LINK_ROWS.length, EXTRA_LINK.labels.length - 1)] ?? '';
  return { kind: EXTRA_LINK.kind, label, placeholder: EXTRA_LINK.placeholder, sample: EXTRA_LINK.sample };
}

/** The rows as kept in the flow, padded to the fixed four and cut at six. */
export function linkRowsOf(links: readonly ProfileLink[]): ProfileLink[] {
  const count = Math.min(Math.max(links.length, LINK_ROWS.length), MOST_LINK_ROWS);
  return Array.from({ length: count }, (_, index) => ({ kind: linkRow(index).kind, url: links[index]?.url ?? '' }));
}

/** Why a filled link does not fit its kind, or null when it does (or is empty). */
export function linkSentence(link: ProfileLink, sample: string): string | null {
  const text = link.url.trim();
  if (text === '' || isValidLink(link)) return null;
  if (text.length > MOST_LINK_LENGTH) return 'That address is too long. Use a shorter link to the same page.';
  return kindSentence(link.kind, sample);
}

/** What a link of the kind has to look like, for one the page or the service refused. */
export function kindSentence(kind: ProfileLinkKind, sample: string): string {
  switch (kind) {
    case 'linkedin':
      return `That isn’t a LinkedIn profile. Enter your profile’s address, like ${sample}.`;
    case 'github':
      return `That isn’t a GitHub profile. Enter your username, or an address like ${sample}.`;
    default:
      return `That isn’t a web address. Enter one like ${sample}.`;
  }
}

/** The sample address of a kind, for a link that is not in a row of the page any more. */
export function sampleOf(kind: ProfileLinkKind): string {
  return LINK_ROWS.find((row) => row.kind === kind)?.sample ?? EXTRA_LINK.sample;
}

const SCHEME = /^[a-z][a-z0-9+.-]*:\/\//i;

/** A link as the service is sent it: an address typed without its scheme gets "https://"; a
 * bare GitHub username stays as it is. */
export function linkToSend(link: ProfileLink): ProfileLink {
  const url = link.url.trim();
  const bareName = link.kind === 'github' && !/[./]/.test(url);
  return { kind: link.kind, url: bareName || SCHEME.test(url) ? url : `https://${url}` };
}

/** The filled rows as sent, with the row each came from. */
export function filledLinks(links: readonly ProfileLink[]): { link: ProfileLink; row: number }[] {
  return links.flatMap((link, row) => (link.url.trim() === '' ? [] : [{ link: linkToSend(link), row }]));
}

/** Why a chosen or dropped file cannot be read as the LinkedIn profile, or null. */
export function pdfProblem(file: { type: string; size: number }): string | null {
  if (file.type !== PDF_TYPE) return NOT_PDF;
  if (file.size > PDF_MOST_BYTES) return PDF_TOO_BIG;
  return null;
}

function addressOf(url: string): URL | null {
  try {
    return new URL(SCHEME.test(url) ? url : `https://${url}`);
  } catch {
    return null;
  }
}

/** A link's host without a leading "www." label, or the text itself when it is no address. */
export function hostOf(url: string): string {
  const address = addressOf(url.trim());
  return address ? address.hostname.replace(/^www\./, '') : url;
}

/** LinkedIn's own home page: no profile in it, so there is nothing to edit towards. */
export function isLinkedInHome(url: string): boolean {
  const address = addressOf(url.trim());
  return !!address && /(^|\.)linkedin\.com$/.test(address.hostname) && address.pathname.replace(/\/+$/, '') === '';
}
