// The redactor written plainly, every pattern searched over the whole text, kept only so the tests
// can show that the fast one gives the same text and counts for any input.
//
// Every repetition below has an upper bound, so no text can make a pattern run away, and the
// patterns use only what both the app's JavaScriptCore and the tests' V8 run (named groups,
// lookbehind, lookahead, back references; no Unicode property classes, no `v` flag).

/** One kind of secret: `secret`, when the expression names it, is the part replaced, and it
 * always ends the match; otherwise the whole match is. */
interface Pattern {
  name: string;
  label: string;
  find: RegExp;
  check?: (candidate: string, groups: Record<string, string | undefined>) => boolean;
  /** The characters before which a candidate that fails its check may also end: its shorter
   * forms are tried, longest first, and the first that passes is the secret. */
  cutBefore?: string;
}

export interface Redacted {
  text: string;
  /** Replacements by pattern name; only patterns that replaced something. */
  removed: Record<string, number>;
  count: number;
}

const MAX_PASSES = 4;

/** Forty characters of an AWS secret, standing on their own. */
const AWS_SECRET = String.raw`(?<![A-Za-z0-9/+])(?<secret>[A-Za-z0-9/+]{40})(?![A-Za-z0-9/+=])`;
const AWS_KEY_ID = String.raw`\b(?:AKIA|ASIA)[A-Z0-9]{16}\b`;

const hasDigit = (text: string) => /[0-9]/.test(text);
const mixedCase = (text: string) => /[a-z]/.test(text) && /[A-Z]/.test(text) && hasDigit(text);

/** A card number: grouped as cards are printed, a known issuer's start, and the Luhn sum. */
export function cardCheck(found: string): boolean {
  const groups = found.split(/[ -]/);
  if (groups.length > 1) {
    const lengths = groups.map((group) => group.length);
    const shape = lengths.join('-');
    const fours = lengths.slice(0, -1).every((length) => length === 4) && lengths[lengths.length - 1]! <= 4;
    if (shape !== '4-6-5' && shape !== '4-6-4' && !fours) return false;
  }
  const digits = groups.join('');
  if (digits.length < 13 || digits.length > 19) return false;
  if (!/^(?:4|5[1-5]|2[2-7]|3[47]|3[0689]|35|6|8[12]|50)/.test(digits)) return false;
  if (/^(\d)\1*$/.test(digits)) return false;
  let sum = 0;
  for (let i = 0; i < digits.length; i += 1) {
    let value = Number(digits[digits.length - 1 - i]);
    if (i % 2 === 1) {
      value *= 2;
      if (value > 9) value -= 9;
    }
    sum += value;
  }
  return sum % 10 === 0;
}

const IBAN_LENGTHS: Record<string, number> = {
  AE: 23, AT: 20, BE: 16, CH: 21, DE: 22, DK: 18, ES: 24, FI: 18, FR: 27, GB: 22,
  IE: 22, IT: 27, LU: 20, NL: 18, NO: 15, PL: 28, PT: 25, SA: 24, SE: 24,
};

/** The ISO 13616 check: the country's length, and the remainder 1 by 97. */
export function ibanCheck(found: string): boolean {
  const iban = found.replace(/ /g, '');
  const length = IBAN_LENGTHS[iban.slice(0, 2)];
  if (length !== undefined ? iban.length !== length : iban.length < 15 || iban.length > 34) return false;
  let remainder = 0;
  for (const character of iban.slice(4) + iban.slice(0, 4)) {
    const value = Number.parseInt(character, 36);
    remainder = (remainder * (value > 9 ? 100 : 10) + value) % 97;
  }
  return remainder === 1;
}

/** The ABA routing-number checksum. */
export function routingCheck(digits: string): boolean {
  const weights = [3, 7, 1, 3, 7, 1, 3, 7, 1];
  const sum = weights.reduce((total, weight, i) => total + weight * Number(digits[i]), 0);
  return sum % 10 === 0 && !/^0+$/.test(digits);
}

const SECRET_NAME =
  /secret|token|passw|pwd|credential|cookie|(?:api|access|private|signing|encryption|auth)_?key|_key$|dsn$|^key$/;
const HARMLESS_NAME = new RegExp(
  'public|publishable$|^(?:max|min)_?tokens?$|_(?:url|uri|path|file|dir|host|port|limit|count|ttl|expiry|expires|' +
    'expires_in|type|name|header|length|size|max|min|id)$',
);
const HARMLESS_VALUE =
  /^(?:true|false|null|none|nil|undefined|yes|no|on|off|\.\.\.|changeme|\d+|\*+|x+)$|^(?:[$<{]|process\.env|os\.environ)|\[removed:/;

/** A value that could be a secret: four characters or more, and no placeholder. */
const secretValue = (value: string) => value.length >= 4 && !HARMLESS_VALUE.test(value.toLowerCase());

/** A setting whose name says it holds a secret, with a value that could be one. */
export function settingCheck(value: string, groups: Record<string, string | undefined>): boolean {
  const name = (groups.name ?? '').toLowerCase();
  return SECRET_NAME.test(name) && !HARMLESS_NAME.test(name) && secretValue(value);
}

/** The start of a setting line: indent, a list bullet and "export", each optional. */
const LINE_START = String.raw`^[ \t]{0,40}(?:[-*] {1,4})?(?:export {1,4})?`;

const CODE_PHRASE = [
  'otp',
  'one[ -]time (?:pass)?(?:code|password|pin)',
  'pass ?code',
  '(?:verification|security|confirmation|log ?in|sign[ -]?in|auth|authentication|authorization|2fa|two[ -]factor|access|reset|sms) code',
  '(?<!(?:error|status|exit|zip|postal|area|country|http|response|return|source|promo|discount|coupon) )(?:code|pin)(?=\\s{0,8}(?:is\\b|:))',
].join('|');

const patterns: Pattern[] = [
  {
    name: 'private-key',
    label: 'private key',
    find: new RegExp(
      String.raw`-----BEGIN (?:[A-Z0-9]{1,20} ){0,3}PRIVATE KEY-----(?:(?:(?!-----BEGIN )[\s\S]){0,20000}?-----END (?:[A-Z0-9]{1,20} ){0,3}PRIVATE KEY-----|(?:(?:\s|\\[nr]){1,8}[A-Za-z0-9+/=]{16,100}){0,400})`,
      'g',
    ),
  },
  {
    name: 'url-password',
    label: 'password',
    // The scheme is looked for behind "://", so the search only stops where an address can be.
    // GitHub's "x-oauth-basic" is no password: it says the user name is the token (the GitHub row).
    find: /(?<=[a-z][a-z0-9+.-]{1,20}):\/\/[^\s:@/]{0,100}:(?!x-oauth-basic@)(?<secret>[^\s@/]{1,200})(?=@)/gi,
  },
  { name: 'anthropic', label: 'API key', find: /\bsk-ant-[A-Za-z0-9_-]{20,300}/g },
  {
    name: 'openai',
    label: 'API key',
    find: /\bsk-(?:proj-|svcacct-|admin-)?[A-Za-z0-9_-]{20,300}/g,
    check: (found) => hasDigit(found) && /[A-Za-z]/.test(found.slice(3)),
  },
  {
    name: 'stripe',
    label: 'API key',
    find: /(?:sk|rk)_(?:live|test)_[A-Za-z0-9]{16,250}|whsec_[A-Za-z0-9+/=]{20,250}/g,
  },
  {
    name: 'github',
    label: 'API key',
    find: /gh[pousr]_[A-Za-z0-9]{36,255}|github_pat_[A-Za-z0-9_]{22,255}|(?<=:\/\/)[A-Za-z0-9_]{20,255}(?=:x-oauth-basic@)/g,
  },
  {
    name: 'gitlab',
    label: 'API key',
    find: /\b(?:gl(?:pat|oas|dt|rtr?|cbt|ptt|ft|imt|agent|soat|ffct)-|GR1348941)[A-Za-z0-9_-]{20,300}(?:\.[A-Za-z0-9_-]{2,50}){0,2}|\b_gitlab_session=(?<secret>[A-Za-z0-9]{20,100})/g,
  },
  {
    name: 'npm',
    label: 'API key',
    find: /\bnpm_[A-Za-z0-9]{36,255}|(?<![A-Za-z0-9_.-])_(?:authToken|auth|password)[ \t]{0,4}=[ \t]{0,4}["']?(?<secret>[^\s'"]{1,500})/g,
    check: secretValue,
  },
  { name: 'huggingface', label: 'API key', find: /\b(?:hf_|api_org_)[A-Za-z]{34}\b/g },
  {
    name: 'aws-secret',
    label: 'API key',
    find: new RegExp(String.raw`${AWS_KEY_ID}[^\r\n]{1,100}?${AWS_SECRET}`, 'g'),
    check: mixedCase,
  },
  {
    name: 'aws-secret',
    label: 'API key',
    find: new RegExp(String.raw`\baws[^\r\n]{0,30}?secret[^\r\n]{0,30}?${AWS_SECRET}`, 'gi'),
    check: mixedCase,
  },
  { name: 'aws-key-id', label: 'API key', find: new RegExp(AWS_KEY_ID, 'g') },
  {
    name: 'slack',
    label: 'API key',
    find: /(?:xox[abeoprs]|xoxe\.xox[bp]|xapp)-[A-Za-z0-9-]{10,250}|https:\/\/hooks\.slack\.com\/(?:services|workflows|triggers)\/[A-Za-z0-9/]{20,200}/g,
  },
  {
    name: 'google',
    label: 'API key',
    find: /AIza[A-Za-z0-9_-]{35}|ya29\.[A-Za-z0-9_-]{20,500}|GOCSPX-[A-Za-z0-9_-]{20,100}/g,
  },
  {
    name: 'jwt',
    label: 'token',
    find: /eyJ[A-Za-z0-9_-]{8,2000}\.eyJ[A-Za-z0-9_-]{8,4000}\.[A-Za-z0-9_-]{8,2000}/g,
  },
  {
    name: 'bearer',
    label: 'token',
    find: /bearer[ \t]{1,4}(?<secret>[A-Za-z0-9._~+/-]{16,2000}={0,100})/gi,
    check: hasDigit,
  },
  {
    name: 'card',
    label: 'card number',
    find: /(?<![A-Za-z0-9_.-])(?<secret>\d(?:[ -]?\d){12,18})(?![A-Za-z0-9_-])/g,
    check: cardCheck,
    // An expiry date or a security code written after the number.
    cutBefore: ' -',
  },
  {
    name: 'iban',
    label: 'bank account',
    find: /\b[A-Z]{2}\d{2}(?: ?[A-Z0-9]{4}){2,7}(?: ?[A-Z0-9]{1,4})?\b/g,
    check: ibanCheck,
  },
  {
    name: 'routing-number',
    label: 'routing number',
    find: /\b(?:routing|aba|rtn)(?: (?:number|no\.?|#))?\s{0,3}(?:is\s{1,3})?[:#-]?\s{0,3}(?<secret>\d{9})(?!\d)/gi,
    check: routingCheck,
  },
  {
    name: 'bank-account',
    label: 'bank account',
    find: /\b(?:bank account|savings account|current account|checking account|account|acct|a\/c)(?: ?(?:number|no\.?|num|#))?\s{0,3}(?:is\s{1,3})?[:#.-]?\s{0,3}(?<secret>\d(?:[ -]?\d){5,17})(?![\d-])/gi,
  },
  {
    name: 'ifsc',
    label: 'bank code',
    find: /\b[A-Z]{4}0[A-Z0-9]{6}\b/g,
    check: (found) => hasDigit(found.slice(-6)),
  },
  {
    name: 'one-time-code',
    label: 'one-time code',
    find: new RegExp(
      String.raw`(?:${CODE_PHRASE})(?:\s{1,3}is)?[\s:=#-]{0,4}(?<secret>\d{3}[ -]\d{3}|\d{4,8})(?![\d-])`,
      'gi',
    ),
  },
  {
    name: 'one-time-code',
    label: 'one-time code',
    find: /\b(?<secret>\d{4,8})(?= is your\b[^\r\n]{0,40}?\b(?:code|otp|passcode|pin)\b)/gi,
  },
  {
    name: 'setting',
    label: 'secret',
    find: new RegExp(
      String.raw`${LINE_START}(?<nq>['"]?)(?<name>[A-Za-z_][A-Za-z0-9_.-]{0,80})\k<nq>[ \t]{0,4}[=:][ \t]{0,4}(?<q>['"])(?<secret>[^\r\n'"]{1,500})(?=\k<q>[ \t]{0,40},?[ \t]{0,40}\r?$)`,
      'gm',
    ),
    check: settingCheck,
  },
  {
    name: 'setting',
    label: 'secret',
    find: new RegExp(
      String.raw`${LINE_START}(?<name>[A-Za-z_][A-Za-z0-9_.-]{0,80})[ \t]{0,4}[=:][ \t]{0,4}(?<secret>[^\s'"#,]{1,500})(?=[ \t]{0,40}(?:#|\r?$))`,
      'gm',
    ),
    check: settingCheck,
  },
  {
    name: 'setting',
    label: 'secret',
    find: /"(?<name>[A-Za-z_][A-Za-z0-9_.-]{0,80})"[ \t]{0,4}:[ \t]{0,4}"(?<secret>[^\r\n"\\]{1,500})(?=")/g,
    check: settingCheck,
  },
];

/** The pattern names in the order they run; each appears once. */
export const patternNames = [...new Set(patterns.map((pattern) => pattern.name))];

/** The secret in a candidate: the candidate when it passes the pattern's check, else its longest
 * shorter form that does; none when nothing does. */
function secretIn(pattern: Pattern, candidate: string, groups: Record<string, string | undefined>): string | undefined {
  if (!pattern.check || pattern.check(candidate, groups)) return candidate;
  for (let end = candidate.length - 1; end > 0 && pattern.cutBefore; end -= 1) {
    if (pattern.cutBefore.includes(candidate[end]!) && pattern.check(candidate.slice(0, end), groups)) return candidate.slice(0, end);
  }
  return undefined;
}

/** One pattern over the text: the new text and how many candidates it replaced. */
function apply(pattern: Pattern, text: string): { text: string; replaced: number } {
  const find = new RegExp(pattern.find.source, pattern.find.flags);
  const replacement = `[removed: ${pattern.label}]`;
  let out = '';
  let copied = 0;
  let replaced = 0;
  for (let match = find.exec(text); match !== null; match = find.exec(text)) {
    if (match[0] === '') {
      find.lastIndex += 1;
      continue;
    }
    const groups = match.groups ?? {};
    const candidate = groups.secret ?? match[0];
    const secret = secretIn(pattern, candidate, groups);
    if (secret === undefined) continue;
    const start = match.index + match[0].length - candidate.length;
    out += text.slice(copied, start) + replacement;
    // The search goes on after the secret, which may end before the match does.
    copied = start + secret.length;
    find.lastIndex = copied;
    replaced += 1;
  }
  return replaced === 0 ? { text, replaced } : { text: out + text.slice(copied), replaced };
}

/** Takes every secret out of `text`, counting by kind. */
export function redactSecrets(text: string): Redacted {
  const removed: Record<string, number> = {};
  let current = text;
  for (let pass = 0; pass < MAX_PASSES; pass += 1) {
    const before = current;
    for (const pattern of patterns) {
      const result = apply(pattern, current);
      if (result.replaced > 0) removed[pattern.name] = (removed[pattern.name] ?? 0) + result.replaced;
      current = result.text;
    }
    if (current === before) break;
  }
  const count = Object.values(removed).reduce((sum, n) => sum + n, 0);
  return { text: current, removed, count };
}

/** The text with every secret taken out. */
export function redactText(text: string): string {
  return redactSecrets(text).text;
}

