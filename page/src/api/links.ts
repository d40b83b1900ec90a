// The links a person gives about themselves in the first run: checked as the service checks them,
// compared by what they point at, and without doubles.
import { ApiError } from './client';
import { InvalidBody, type ProfileLink, type ProfileLinkKind } from './records';

const LINK_LIMIT = 500;
const LINKEDIN = 'linkedin.com';
const GITHUB = 'github.com';

/** What a link of each kind has to be, shown after "This link has to be ". */
const DESCRIPTIONS: Record<ProfileLinkKind, string> = {
  website: 'a web address (http or https, on a host with a dot)',
  other: 'a web address (http or https, on a host with a dot)',
  linkedin: `a LinkedIn profile address (${LINKEDIN}/in/<name>)`,
  github: `a GitHub username or profile address (${GITHUB}/<name>)`,
};

/** The sentence shown under a link that fails its check. */
export function linkProblem(kind: ProfileLinkKind): string {
  return `This link has to be ${DESCRIPTIONS[kind]}`;
}

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//;
const HOST_LABEL = /^[a-z0-9](?:[a-z0-9-]*[a-z0-9])?$/;
const GITHUB_USER = /^[A-Za-z0-9](?:-?[A-Za-z0-9])*$/;

function withScheme(text: string): string {
  return SCHEME.test(text) ? text : `https://${text}`;
}

function parsed(text: string): URL | null {
  try {
    return new URL(withScheme(text));
  } catch {
    return null;
  }
}

function isWeb(address: URL): boolean {
  return address.protocol === 'https:' || address.protocol === 'http:';
}

function hostOf(address: URL): string {
  return address.hostname.replace(/\.$/, '');
}

/** An http or https address on a named host with a dot, without a user name or password. */
function webAddress(text: string): URL | null {
  if (/\s/.test(text)) return null;
  const address = parsed(text);
  if (!address || !isWeb(address) || address.username !== '' || address.password !== '') return null;
  const labels = hostOf(address).split('.');
  const last = labels[labels.length - 1] ?? '';
  if (labels.length < 2 || !labels.every((label) => HOST_LABEL.test(label)) || /^\d+$/.test(last)) return null;
  return address;
}

function isUnder(host: string, domain: string): boolean {
  return host === domain || host.endsWith(`.${domain}`);
}

function isGithubUser(name: string): boolean {
  return name.length <= 39 && GITHUB_USER.test(name);
}

function isGithub(text: string): boolean {
  const name = text.startsWith('@') ? text.slice(1) : text;
  if (!/^https?:\/\//i.test(name) && !name.includes('/') && !name.includes('.')) return isGithubUser(name);
  const address = webAddress(name);
  if (!address) return false;
  const host = hostOf(address);
  const first = address.pathname.split('/')[1] ?? '';
  return (host === GITHUB || host === `www.${GITHUB}`) && isGithubUser(first);
}

function isLinkedin(text: string): boolean {
  const address = webAddress(text);
  return !!address && isUnder(hostOf(address), LINKEDIN) && /^\/in\/[^/]+/i.test(address.pathname);
}

/** Whether a link passes the check of its kind. */
export function isValidLink(link: ProfileLink): boolean {
  const text = link.url.trim();
  if (text.length === 0 || text.length > LINK_LIMIT) return false;
  switch (link.kind) {
    case 'github':
      return isGithub(text);
    case 'linkedin':
      return isLinkedin(text);
    default:
      return webAddress(text) !== null;
  }
}

/** The positions of the links a service refusal names ("links", n, "url"), each once. */
export function refusedLinks(error: unknown): number[] {
  if (!(error instanceof ApiError) || error.status !== 400) return [];
  const body = InvalidBody.safeParse(error.body);
  if (!body.success) return [];
  const positions = new Set<number>();
  for (const { path } of body.data.issues) {
    const [list, n, field] = path;
    if (path.length === 3 && list === 'links' && field === 'url' && Number.isInteger(n) && (n as number) >= 0) {
      positions.add(n as number);
    }
  }
  return [...positions];
}

/** What a link points at: host (without "www."), path (without trailing "/"), query and fragment. */
export function linkShown(url: string): string {
  const text = url.trim();
  const address = parsed(text);
  if (!address || !isWeb(address)) return text;
  const host = address.host.replace(/^www\./, '');
  return `${host}${address.pathname.replace(/\/+$/, '')}${address.search}${address.hash}`;
}

export function sameLink(a: ProfileLink, b: ProfileLink): boolean {
  return a.kind === b.kind && linkShown(a.url) === linkShown(b.url);
}

const PROFILE_KINDS = new Set<ProfileLinkKind>(['linkedin', 'github']);

/**
 * The links without doubles (same place): the first is kept, except that a LinkedIn or GitHub
 * link, which says more about the person, takes the place of an earlier one of another kind.
 */
export function withoutDoubles(links: ProfileLink[]): ProfileLink[] {
  const kept = new Map<string, number>();
  links.forEach((link, index) => {
    const shown = linkShown(link.url);
    const earlier = kept.get(shown);
    const earlierKind = earlier === undefined ? undefined : links[earlier]?.kind;
    if (earlier === undefined || (PROFILE_KINDS.has(link.kind) && earlierKind !== link.kind)) {
      kept.set(shown, index);
    }
  });
  const positions = new Set(kept.values());
  return links.filter((_, index) => positions.has(index));
}

/** Two lists that hold the same links in the same order, once doubles are removed. */
export function sameLinks(a: ProfileLink[], b: ProfileLink[]): boolean {
  const left = withoutDoubles(a);
  const right = withoutDoubles(b);
  return left.length === right.length && left.every((link, i) => sameLink(link, right[i] as ProfileLink));
}
