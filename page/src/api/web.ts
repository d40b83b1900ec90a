// Web addresses the page reads from the computer (a window's page, a shared link): cleaned of
// what could sign someone in, and refused outright when the site is too private to read.

const SENSITIVE_KEYS = new Set([
  'token', 'access_token', 'id_token', 'refresh_token', 'code', 'auth', 'authorization', 'key',
  'api_key', 'apikey', 'password', 'pass', 'pwd', 'secret', 'client_secret', 'signature', 'sig',
  'session', 'sessionid', 'session_id', 'sid', 'state', 'otp', 'ticket', 'jwt', 'x-amz-signature',
  'x-amz-credential', 'x-amz-security-token', 'fbclid', 'gclid', 'dclid', 'gbraid', 'wbraid',
  'msclkid', 'yclid', 'igshid', 'mc_cid', 'mc_eid', '_hsenc', '_hsmi', 'ref_src',
]);

/** A query key that can carry a secret, a sign-in or a trail of where the person came from. */
export function isSensitiveKey(key: string): boolean {
  const lower = key.toLowerCase();
  return SENSITIVE_KEYS.has(lower) || lower.startsWith('utm_') || lower.endsWith('token') || lower.endsWith('_secret');
}

function queryKey(pair: string): string {
  const raw = pair.split('=', 1)[0] ?? '';
  try {
    return decodeURIComponent(raw.replace(/\+/g, ' '));
  } catch {
    return raw;
  }
}

/**
 * The address without its user name, password, fragment and sensitive query keys, or null when
 * the text is not an absolute http or https address. The pairs that stay keep their own
 * spelling, so the address still leads where it led.
 */
export function cleanUrl(text: string): URL | null {
  let address: URL;
  try {
    address = new URL(text.trim());
  } catch {
    return null;
  }
  if (address.protocol !== 'https:' && address.protocol !== 'http:') return null;
  address.username = '';
  address.password = '';
  address.hash = '';
  const pairs = address.search.slice(1).split('&').filter((pair) => pair !== '');
  const kept = pairs.filter((pair) => !isSensitiveKey(queryKey(pair)));
  if (kept.length !== pairs.length) address.search = kept.length === 0 ? '' : `?${kept.join('&')}`;
  return address;
}

interface SiteEntry {
  domain: string;
  path?: string;
}

/** Banks, brokerages, money and payment apps of the United States, the United Kingdom and India. */
const MONEY: SiteEntry[] = [
  'chase.com', 'bankofamerica.com', 'wellsfargo.com', 'citi.com', 'capitalone.com', 'usbank.com',
  'pnc.com', 'truist.com', 'ally.com', 'schwab.com', 'fidelity.com', 'vanguard.com', 'etrade.com',
  'robinhood.com', 'americanexpress.com', 'discover.com', 'paypal.com', 'venmo.com',
  'hsbc.co.uk', 'barclays.co.uk', 'lloydsbank.com', 'natwest.com', 'santander.co.uk',
  'halifax.co.uk', 'nationwide.co.uk', 'monzo.com', 'revolut.com', 'wise.com',
  'onlinesbi.sbi', 'hdfcbank.com', 'icicibank.com', 'axisbank.com', 'kotak.com', 'paytm.com',
  'phonepe.com', 'pnbindia.in',
].map((domain) => ({ domain }));

const PAYMENT_PAGES: SiteEntry[] = ['dashboard.stripe.com', 'checkout.stripe.com', 'pay.google.com'].map(
  (domain) => ({ domain }),
);

const WEB_MAIL: SiteEntry[] = [
  'mail.google.com', 'outlook.live.com', 'outlook.office.com', 'outlook.office365.com',
  'mail.yahoo.com', 'mail.proton.me', 'mail.aol.com', 'app.fastmail.com', 'mail.zoho.com',
  'app.tuta.com',
].map((domain) => ({ domain }));

const HEALTH: SiteEntry[] = [
  'healthy.kaiserpermanente.org', 'myquest.questdiagnostics.com', 'patient.labcorp.com',
  'my.clevelandclinic.org', 'followmyhealth.com', 'patient.athenahealth.com', 'myhealthrecord.com',
  'nhsapp.service.nhs.uk', 'app.onemedical.com', 'practo.com',
].map((domain) => ({ domain }));

const PASSWORD_MANAGERS: SiteEntry[] = [
  '1password.com', 'vault.bitwarden.com', 'lastpass.com', 'app.dashlane.com',
  'keepersecurity.com', 'app.nordpass.com', 'roboform.com',
].map((domain) => ({ domain }));

const SIGN_IN_PAGES: SiteEntry[] = [
  { domain: 'accounts.google.com' },
  { domain: 'login.microsoftonline.com' },
  { domain: 'login.live.com' },
  { domain: 'appleid.apple.com' },
  { domain: 'signin.aws.amazon.com' },
  { domain: 'github.com', path: '/login' },
];

/** Sites whose pages are never read, whatever their path (or under the given path). */
export const SENSITIVE_SITES: readonly SiteEntry[] = Object.freeze([
  ...MONEY,
  ...PAYMENT_PAGES,
  ...WEB_MAIL,
  ...HEALTH,
  ...PASSWORD_MANAGERS,
  ...SIGN_IN_PAGES,
]);

const PRIVATE_FIRST_LABELS = new Set(['mail', 'webmail', 'mychart', 'banking', 'onlinebanking', 'netbanking']);
const PRIVATE_LAST_LABELS = new Set(['bank', 'insurance']);

/** A sign-in, password or payment page, after an optional language ("de" or "en-gb"). */
const PRIVATE_PATH =
  /^(?:\/[a-z]{2}(?:-[a-z]{2})?)?\/(?:login|log-in|signin|sign-in|auth|oauth|oauth2|sso|password|reset-password|forgot-password|checkout|payment|payments)(?:\/|$)/;

function underPath(path: string, prefix: string | undefined): boolean {
  return prefix === undefined || path === prefix || path.startsWith(`${prefix}/`);
}

/** Whether a (cleaned) address belongs to a site too private for its page to be read. */
export function isSensitiveSite(address: URL): boolean {
  const host = address.hostname.toLowerCase().replace(/\.$/, '');
  const path = address.pathname.toLowerCase();
  const labels = host.split('.');
  if (labels.length > 1 && PRIVATE_FIRST_LABELS.has(labels[0] ?? '')) return true;
  if (PRIVATE_LAST_LABELS.has(labels[labels.length - 1] ?? '')) return true;
  if (PRIVATE_PATH.test(path)) return true;
  return SENSITIVE_SITES.some(
    (site) => (host === site.domain || host.endsWith(`.${site.domain}`)) && underPath(path, site.path),
  );
}
