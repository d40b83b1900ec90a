// The secret redactor: every text the page takes from the computer passes through here before it
// is sent. What looks like a key, a password, a card or bank number, a one-time code or a secret
// setting is replaced by "[removed: <what it was>]".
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
  /** Finds, quickly, a place in every match of `find` (taken or refused), at most `window`
   * characters after its start; `find` is tried only that far before the places it finds. A
   * text is looked for as it stands, which is far quicker than any expression; a group of the
   * digit search is taken from that search's places. */
  near?: RegExp | string | { digits: keyof typeof DIGIT_GROUPS };
  window?: number;
  /** Where the search can begin: no match before it can be replaced or bear on one that can;
   * -1 for a text in which the row can replace nothing, so it is not searched. */
  from?: (text: string) => number;
  /** No match, nor what decides it, reaches past a line break: a line this row found nothing in
   * stays clean until it changes. */
  inLine?: boolean;
  /** A cheaper expression that finds what `find` finds in a text without `literal`. */
  unless?: { literal: string; find: RegExp };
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

const isAwsSecretCharacter = (code: number) =>
  (code >= 65 && code <= 90) || (code >= 97 && code <= 122) || (code >= 48 && code <= 57) || code === 47 || code === 43;

const AWS_SECRET_RUN = /[A-Za-z0-9/+]*/y;

/** Whether `text` holds an AWS secret's forty characters standing on their own. Only every
 * fortieth character is looked at until one could be inside such a run, as most text breaks
 * runs of these characters far more often. */
function hasAwsSecret(text: string): boolean {
  for (let at = 39; at < text.length; ) {
    if (!isAwsSecretCharacter(text.charCodeAt(at))) {
      at += 40;
      continue;
    }
    let start = at;
    while (start > 0 && isAwsSecretCharacter(text.charCodeAt(start - 1))) start -= 1;
    let end = at + 1;
    while (end - start <= 40 && end < text.length && isAwsSecretCharacter(text.charCodeAt(end))) end += 1;
    if (end - start === 40 && text[end] !== '=') return true;
    if (end - start > 40) {
      // Too long already: the expression finds where the run ends faster than a walk.
      AWS_SECRET_RUN.lastIndex = end;
      AWS_SECRET_RUN.test(text);
      end = AWS_SECRET_RUN.lastIndex;
    }
    at = end + 40;
  }
  return false;
}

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

const escaped = (word: string) => word.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
/** A word in any case, as an expression that needs no flag. */
const caseless = (word: string) => [...word].map((letter) => (/[a-z]/i.test(letter) ? `[${letter.toLowerCase()}${letter.toUpperCase()}]` : escaped(letter))).join('');

// Each begins with a digit that no digit stands before, looked for first: the search then stops
// only at digits, and a long run of them is passed over with one look back at each.
/** Where digits right after a one-time code's phrase begin: three digits, and the phrase's last
 * word behind them. */
const CODE_LEAD = String.raw`(?:\s{1,3}is)?[\s:=#-]{0,4}`;
const CODE_DIGITS = String.raw`\d(?<!\d\d)\d\d(?<=(?:${['otp', 'code', 'password', 'pin'].map(caseless).join('|')})${CODE_LEAD}\d\d\d)`;
/** Thirteen digits, each but the first after one space or hyphen at most: every card number
 * starts so. */
const CARD_DIGITS = String.raw`\d(?<!\d\d)${String.raw`[ -]?\d`.repeat(12)}`;
/** Nine digits and no more. */
const NINE_DIGITS = String.raw`\d(?<!\d\d)\d{8}(?!\d)`;
/** A one-time code's digits before " is your". */
const CODE_BEFORE = String.raw`\d(?<!\d\d)\d{3,7}(?= ${caseless('is your')})`;
/** The digits of an IBAN, after its country: the search stops at digits rather than at every
 * capital letter, which code and key blocks are full of. */
const IBAN_DIGITS = String.raw`\d(?<!\d\d)(?<=[A-Z][A-Z]\d)\d`;

/** Where the vendors' keys begin, case and all, in groups: a row is searched from a little
 * before the first place of its group, and not at all in a text without one. Most texts hold
 * none, and one search for them all costs less than each row's own. The search stops at every
 * character a place can begin with, so each is found at the rarest character it holds in prose
 * and code, with what stands before it looked behind at. */
const LITERAL_GROUPS = {
  openai: [String.raw`-(?<=sk-)`],
  stripe: [String.raw`_(?<=[sr]k_)(?:live|test)_`, String.raw`_(?<=whsec_)`],
  github: [String.raw`_(?<=gh[pousr]_)`, String.raw`_(?<=github_)pat_`],
  /** A GitHub token given as an address's user name, which stands before it. */
  oauthBasic: [String.raw`:x-oauth-basic@`],
  gitlab: [String.raw`-(?<=gl(?:pat|oas|dt|rtr?|cbt|ptt|ft|imt|agent|soat|ffct)-)`, 'GR1348941', '_gitlab_session='],
  npm: [String.raw`_(?<=npm_)`, '_auth', '_password'],
  huggingface: [String.raw`_(?<=hf_)`, String.raw`_(?<=api_)org_`],
  aws: ['AKIA', 'ASIA'],
  slack: ['xox', 'xapp-', String.raw`:\/\/hooks\.slack\.com\/`],
  google: ['AIza', String.raw`9(?<=ya29)\.`, String.raw`-(?<=GOCSPX-)`],
  jwt: [String.raw`J(?<=eyJ)`],
};
/** How far before the place found a key of each group starts at most. */
const LITERAL_BACK: Record<keyof typeof LITERAL_GROUPS, number> = {
  openai: 2, stripe: 5, github: 6, oauthBasic: 255, gitlab: 7, npm: 3, huggingface: 3, aws: 0,
  // "https" stands before the webhook's "://".
  slack: 5, google: 6, jwt: 2,
};

/** The words some rows hold near their start, found in any case, in groups used as above. */
const WORD_GROUPS = {
  /** Every name `settingCheck` takes holds one of these. */
  setting: ['secret', 'token', 'passw', 'pwd', 'credential', 'cookie', 'key', 'dsn'],
  secret: ['secret'],
  bearer: ['bearer'],
  account: ['account', 'acct', 'a/c'],
};

/** The digits some rows hold, with what stands around them, in groups used as above. */
const DIGIT_GROUPS = {
  card: [CARD_DIGITS],
  iban: [IBAN_DIGITS],
  routing: [NINE_DIGITS],
  code: [CODE_DIGITS],
  isYour: [CODE_BEFORE],
};

/** Finds where the first place of each group stands in a text. */
interface AnchorSearch<G extends string> {
  /** Where the first place of `group` stands in `text` (-1: nowhere). */
  first(text: string, group: G): number;
  /** Every place of `group` in `text`, overlapping ones too, in order: only for a search that
   * keeps them all (see `anchorSearch`). */
  places(text: string, group: G): number[];
  /** The groups (one bit each) `text` holds a place of. */
  groupsIn(text: string): number;
  /** Notes which groups `after`, made from `before` by replacing parts with a text holding the
   * groups `replacement`, holds none of, so it is not searched for them. */
  absentAfter(before: string, replacement: number, after: string): void;
  /** Forgets the caller's texts at the end of a call. */
  forget(): void;
}

/** How far a text was searched: the first places found (and every place, for a search that keeps
 * them), and the groups still looked for (one bit each), from `at` on. */
interface Searched {
  text: string;
  first: number[];
  every: number[][];
  left: number;
  at: number;
}

/** How an expression begins: its first character, class or escape, and a look behind that
 * refuses what stands before it, if one follows. */
const LEAD = /^(?:\\.|\[(?:\\.|[^\]])*\]|.)(?:\(\?<!(?:\\.|[^()\\])*\))?/;

/** A search for places given as expressions, which need no flag, in groups. One that keeps
 * `every` place looks for each group to the end of the text, which costs the same where most
 * texts hold none, and spares the rows that are tried near each place a search of their own. */
function anchorSearch<G extends string>(table: Record<G, string[]>, every = false): AnchorSearch<G> {
  const groups = Object.keys(table) as G[];
  const bitOf = Object.fromEntries(groups.map((group, bit) => [group, bit])) as Record<G, number>;
  /** Each group's places as one alternation. */
  const alternations = groups.map((group) => table[group].join('|'));
  const placeAt = alternations.map((source) => new RegExp(source, 'y'));
  const allGroups = (1 << groups.length) - 1;

  /** One expression for the groups not yet found (one bit each), made once per set. Places are
   * gathered by how they begin, which the search then tries once per character: its time grows
   * with the number of ways a place can begin. */
  const anyPlace = new Map<number, RegExp>();
  function anyPlaceOf(left: number): RegExp {
    let find = anyPlace.get(left);
    if (!find) {
      const byLead = new Map<string, Set<string>>();
      groups.forEach((group, bit) => {
        if (!(left & (1 << bit))) return;
        for (const place of table[group]) {
          const lead = LEAD.exec(place)![0];
          byLead.set(lead, (byLead.get(lead) ?? new Set()).add(place.slice(lead.length)));
        }
      });
      find = new RegExp([...byLead].map(([lead, rests]) => `${lead}(?:${[...rests].join('|')})`).join('|'), 'g');
      anyPlace.set(left, find);
    }
    return find;
  }

  /** The groups searched to the end and not found. */
  const absentIn = (searched: Searched) =>
    searched.first.reduce((mask, at, bit) => (at === -1 && !(searched.left & (1 << bit)) ? mask | (1 << bit) : mask), 0);

  /** The last two texts searched: the rows ask about the same text in turn, and in later passes
   * about the changed lines and the whole text by turns. */
  let seen: Searched[] = [];
  /** Groups known to be absent from a text without searching it. */
  let knownAbsent = { text: '', groups: 0 };

  function searchedOf(text: string): Searched {
    let searched = seen.find((known) => known.text === text);
    if (!searched) {
      const left = allGroups & ~(knownAbsent.text === text ? knownAbsent.groups : 0);
      searched = { text, first: groups.map(() => -1), every: groups.map(() => []), left, at: 0 };
      seen = [searched, ...seen.slice(0, 1)];
    }
    return searched;
  }

  /** The search to the next place of a group looked for: the groups found there no longer are,
   * unless every place is kept. */
  function step(searched: Searched): void {
    const find = anyPlaceOf(searched.left);
    find.lastIndex = searched.at;
    const found = find.exec(searched.text);
    if (found === null) {
      searched.left = 0;
      return;
    }
    for (let other = 0; other < groups.length; other += 1) {
      if (!(searched.left & (1 << other))) continue;
      const place = placeAt[other]!;
      place.lastIndex = found.index;
      if (!place.test(searched.text)) continue;
      if (searched.first[other] === -1) searched.first[other] = found.index;
      if (every) searched.every[other]!.push(found.index);
      else searched.left &= ~(1 << other);
    }
    searched.at = found.index + 1;
  }

  return {
    // The search goes only as far as the group asked for, and looks for every group not found yet
    // on its way, so it stops at most once per group (at every place, for a search that keeps
    // them all); it goes on from there when asked for another. A group no row asks for costs
    // nothing.
    first(text, group) {
      const searched = searchedOf(text);
      const bit = bitOf[group];
      while (searched.first[bit] === -1 && searched.left & (1 << bit)) step(searched);
      return searched.first[bit]!;
    },
    places(text, group) {
      const searched = searchedOf(text);
      while (searched.left) step(searched);
      return searched.every[bitOf[group]]!;
    },
    groupsIn: (text) => alternations.reduce((mask, source, bit) => (new RegExp(source).test(text) ? mask | (1 << bit) : mask), 0),
    // A place found in `after` is either in text kept as it was, or inside the replacement: none
    // holds the brackets around it, none looks behind or ahead past digits into it, and no
    // secret is taken from between digits.
    absentAfter(before, replacement, after) {
      const searched = seen.find((known) => known.text === before);
      const absent = (searched ? absentIn(searched) : 0) | (knownAbsent.text === before ? knownAbsent.groups : 0);
      knownAbsent = { text: after, groups: absent & ~replacement };
    },
    forget() {
      seen = [];
      knownAbsent = { text: '', groups: 0 };
    },
  };
}

const literals = anchorSearch(LITERAL_GROUPS);
const words = anchorSearch(Object.fromEntries(Object.entries(WORD_GROUPS).map(([group, texts]) => [group, texts.map(caseless)])) as Record<keyof typeof WORD_GROUPS, string[]>);
const digits = anchorSearch(DIGIT_GROUPS, true);
const searches = [literals, words, digits];

type Group = keyof typeof LITERAL_GROUPS | keyof typeof WORD_GROUPS | keyof typeof DIGIT_GROUPS;
/** Where the first place of `group` stands in `text` (-1: nowhere), from its search. */
function firstPlace(text: string, group: Group): number {
  if (group in LITERAL_GROUPS) return literals.first(text, group as keyof typeof LITERAL_GROUPS);
  if (group in WORD_GROUPS) return words.first(text, group as keyof typeof WORD_GROUPS);
  return digits.first(text, group as keyof typeof DIGIT_GROUPS);
}

/** Forgets the caller's texts at the end of a call: they are not kept past it. */
function forgetSearches(): void {
  for (const search of searches) search.forget();
  placesFound.clear();
}

/** Where a row can start at the earliest: `back` characters before the first word of `group`,
 * which every match of it holds that far from its start, or -1 when the text holds none. */
function after(group: Group, back: number): (text: string) => number {
  return (text) => {
    const at = firstPlace(text, group);
    return at === -1 ? -1 : Math.max(0, at - back);
  };
}

/** Where `find` first matches in a text; -1 when it matches nowhere. */
function firstOf(find: RegExp): (text: string) => number {
  return (text) => {
    find.lastIndex = 0;
    return find.exec(text)?.index ?? -1;
  };
}

/** The earliest of several places a row can start; -1 when it can start at none. */
function earliest(...froms: ((text: string) => number)[]): (text: string) => number {
  return (text) => froms.reduce((first, from) => {
    const at = from(text);
    return at === -1 || (first !== -1 && first <= at) ? first : at;
  }, -1);
}

/** Where a vendor's row can start at the earliest. */
const vendor = (group: keyof typeof LITERAL_GROUPS) => after(group, LITERAL_BACK[group]);

/** Where the setting rows can start a replacement at the earliest: the line break before the first
 * word a secret's name holds (a line's rows take the break before it, see `LINE_START`). Their
 * matches stay within a line, so those on earlier lines bear on none after. */
function settingFrom(text: string): number {
  const at = words.first(text, 'setting');
  return at === -1 ? -1 : Math.max(0, text.lastIndexOf('\n', at));
}

/** A value that could be a secret: four characters or more, and no placeholder. */
const secretValue = (value: string) => value.length >= 4 && !HARMLESS_VALUE.test(value.toLowerCase());

/** A setting whose name says it holds a secret, with a value that could be one. */
export function settingCheck(value: string, groups: Record<string, string | undefined>): boolean {
  const name = (groups.name ?? '').toLowerCase();
  return SECRET_NAME.test(name) && !HARMLESS_NAME.test(name) && secretValue(value);
}

/** What starts a new line for `^` and `$` in a multi-line expression. */
const LINE_BREAK = String.raw`[\n\r\u2028\u2029]`;
/** The start of a setting line: indent, a list bullet and "export", each optional. The line break
 * before it is taken rather than a multi-line `^` looked for: the search then stops only at line
 * breaks instead of trying every character. A match starts one character earlier, but the secret
 * that ends it, and where the search goes on, are the same: no match ends just after a break. */
const LINE_START = String.raw`(?:^|${LINE_BREAK})[ \t]{0,40}(?:[-*] {1,4})?(?:export {1,4})?`;
/** A multi-line `$`, for expressions that take the break before a line. */
const LINE_END = String.raw`(?=${LINE_BREAK}|$)`;
/** A secret's name holds one of these (caselessly), see `settingCheck`. */
const SETTING_WORD = WORD_GROUPS.setting.map(caseless).join('|');
/** What a setting line must hold after its start for the check to take it: a name, quoted or
 * not, then "=" or ":", looked for at once (most lines fail at their first word); and a secret's
 * word in that name, which lies within it as the name ends where its characters do. Lines
 * without them are passed over: their match would be refused, and as no match takes a line
 * break but the one before it, the next one starts at a later line break either way. */
const SETTING_NAMED = String.raw`(?=['"]?[A-Za-z_][A-Za-z0-9_.-]{0,80}['"]?[ \t]{0,4}[=:])(?=['"]?[A-Za-z0-9_.-]{0,80}?(?:${SETTING_WORD}))`;
/** The starts of such lines, found once for both rows that take them. */
const SETTING_LINES = new RegExp(`${LINE_START}${SETTING_NAMED}`, 'g');

/** A private key's begin line, its body up to the end line (never across another begin line),
 * and the body alone, for a key pasted without its end. */
const KEY_BEGIN = String.raw`-----BEGIN (?:[A-Z0-9]{1,20} ){0,3}PRIVATE KEY-----`;
const KEY_TO_END = String.raw`(?:(?!-----BEGIN )[\s\S]){0,20000}?-----END (?:[A-Z0-9]{1,20} ){0,3}PRIVATE KEY-----`;
const KEY_LINES = String.raw`(?:(?:\s|\\[nr]){1,8}[A-Za-z0-9+/=]{16,100}){0,400}`;


/** A GitHub token by its prefix. */
const GITHUB_TOKEN = String.raw`gh[pousr]_[A-Za-z0-9]{36,255}|github_pat_[A-Za-z0-9_]{22,255}`;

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
    find: new RegExp(`${KEY_BEGIN}(?:${KEY_TO_END}|${KEY_LINES})`, 'g'),
    // Each begin line would otherwise be searched up to the next one for an end line.
    unless: { literal: '-----END ', find: new RegExp(`${KEY_BEGIN}${KEY_LINES}`, 'g') },
  },
  {
    name: 'url-password',
    label: 'password',
    // GitHub's "x-oauth-basic" is no password: it says the user name is the token (the GitHub row).
    find: /(?<=[a-z][a-z0-9+.-]{1,20}):\/\/[^\s:@/]{0,100}:(?!x-oauth-basic@)(?<secret>[^\s@/]{1,200})(?=@)/gi,
    // Looking behind every character for a scheme is slow; an address starts at "://".
    near: /:\/\/[^\s:@/]{0,100}:[^\s@/]{1,200}@/g,
    from: (text) => (text.includes('@') ? 0 : -1),
    inLine: true,
  },
  {
    name: 'anthropic',
    label: 'API key',
    find: /\bsk-ant-[A-Za-z0-9_-]{20,300}/g,
    from: vendor('openai'),
    inLine: true,
  },
  {
    name: 'openai',
    label: 'API key',
    find: /\bsk-(?:proj-|svcacct-|admin-)?[A-Za-z0-9_-]{20,300}/g,
    from: vendor('openai'),
    check: (found) => hasDigit(found) && /[A-Za-z]/.test(found.slice(3)),
    inLine: true,
  },
  {
    name: 'stripe',
    label: 'API key',
    find: /(?:sk|rk)_(?:live|test)_[A-Za-z0-9]{16,250}|whsec_[A-Za-z0-9+/=]{20,250}/g,
    from: vendor('stripe'),
    inLine: true,
  },
  {
    name: 'github',
    label: 'API key',
    find: new RegExp(String.raw`${GITHUB_TOKEN}|(?<=:\/\/)[A-Za-z0-9_]{20,255}(?=:x-oauth-basic@)`, 'g'),
    // The token in an address stands at most 255 characters before the marker after it.
    from: earliest(vendor('github'), vendor('oauthBasic')),
    // Every word character would otherwise be looked behind from for an address.
    unless: { literal: ':x-oauth-basic@', find: new RegExp(GITHUB_TOKEN, 'g') },
    inLine: true,
  },
  {
    name: 'gitlab',
    label: 'API key',
    find: /\b(?:gl(?:pat|oas|dt|rtr?|cbt|ptt|ft|imt|agent|soat|ffct)-|GR1348941)[A-Za-z0-9_-]{20,300}(?:\.[A-Za-z0-9_-]{2,50}){0,2}|\b_gitlab_session=(?<secret>[A-Za-z0-9]{20,100})/g,
    from: vendor('gitlab'),
    inLine: true,
  },
  {
    name: 'npm',
    label: 'API key',
    // The token, or the value of an .npmrc line that logs in to a registry.
    find: /\bnpm_[A-Za-z0-9]{36,255}|(?<![A-Za-z0-9_.-])_(?:authToken|auth|password)[ \t]{0,4}=[ \t]{0,4}["']?(?<secret>[^\s'"]{1,500})/g,
    from: vendor('npm'),
    check: secretValue,
    inLine: true,
  },
  {
    name: 'huggingface',
    label: 'API key',
    find: /\b(?:hf_|api_org_)[A-Za-z]{34}\b/g,
    from: vendor('huggingface'),
    inLine: true,
  },
  {
    name: 'aws-secret',
    label: 'API key',
    find: new RegExp(String.raw`${AWS_KEY_ID}[^\r\n]{1,100}?${AWS_SECRET}`, 'g'),
    from: vendor('aws'),
    check: mixedCase,
    inLine: true,
  },
  {
    name: 'aws-secret',
    label: 'API key',
    find: new RegExp(String.raw`\baws[^\r\n]{0,30}?secret[^\r\n]{0,30}?${AWS_SECRET}`, 'gi'),
    // Each "aws" costs dozens of tries at forty characters; most texts hold no such secret.
    from: (text) => (hasAwsSecret(text) && words.first(text, 'secret') !== -1 ? firstOf(/aws/gi)(text) : -1),
    check: mixedCase,
    inLine: true,
  },
  { name: 'aws-key-id', label: 'API key', find: new RegExp(AWS_KEY_ID, 'g'), from: vendor('aws'), inLine: true },
  {
    name: 'slack',
    label: 'API key',
    find: /(?:xox[abeoprs]|xoxe\.xox[bp]|xapp)-[A-Za-z0-9-]{10,250}|https:\/\/hooks\.slack\.com\/(?:services|workflows|triggers)\/[A-Za-z0-9/]{20,200}/g,
    from: vendor('slack'),
    // Every address would otherwise be read as far as its host.
    unless: { literal: 'hooks.slack.com/', find: /(?:xox[abeoprs]|xoxe\.xox[bp]|xapp)-[A-Za-z0-9-]{10,250}/g },
    inLine: true,
  },
  {
    name: 'google',
    label: 'API key',
    find: /AIza[A-Za-z0-9_-]{35}|ya29\.[A-Za-z0-9_-]{20,500}|GOCSPX-[A-Za-z0-9_-]{20,100}/g,
    from: vendor('google'),
    inLine: true,
  },
  {
    name: 'jwt',
    label: 'token',
    find: /eyJ[A-Za-z0-9_-]{8,2000}\.eyJ[A-Za-z0-9_-]{8,4000}\.[A-Za-z0-9_-]{8,2000}/g,
    from: vendor('jwt'),
    inLine: true,
  },
  {
    name: 'bearer',
    label: 'token',
    find: /bearer[ \t]{1,4}(?<secret>[A-Za-z0-9._~+/-]{16,2000}={0,100})/gi,
    from: after('bearer', 0),
    check: hasDigit,
    inLine: true,
  },
  {
    name: 'card',
    label: 'card number',
    // The character before is taken, not looked behind at: a digit in a long run is then passed
    // over without a try. Every match ends with a digit, so none begins at the end of another.
    find: /(?:^|[^A-Za-z0-9_.-])(?<secret>\d(?:[ -]?\d){12,18})(?![A-Za-z0-9_-])/g,
    from: after('card', 1),
    near: { digits: 'card' },
    window: 1,
    check: cardCheck,
    // An expiry date or a security code written after the number.
    cutBefore: ' -',
    inLine: true,
  },
  {
    name: 'iban',
    label: 'bank account',
    find: /\b[A-Z]{2}\d{2}(?: ?[A-Z0-9]{4}){2,7}(?: ?[A-Z0-9]{1,4})?\b/g,
    // Its digits stand two characters after its start.
    from: after('iban', 2),
    near: { digits: 'iban' },
    window: 2,
    check: ibanCheck,
    inLine: true,
  },
  {
    name: 'routing-number',
    label: 'routing number',
    find: /\b(?:routing|aba|rtn)(?: (?:number|no\.?|#))?\s{0,3}(?:is\s{1,3})?[:#-]?\s{0,3}(?<secret>\d{9})(?!\d)/gi,
    // The digits stand at most "routing number is   :   " after the start.
    from: after('routing', 26),
    near: { digits: 'routing' },
    window: 26,
    check: routingCheck,
  },
  {
    name: 'bank-account',
    label: 'bank account',
    find: /\b(?:bank account|savings account|current account|checking account|account|acct|a\/c)(?: ?(?:number|no\.?|num|#))?\s{0,3}(?:is\s{1,3})?[:#.-]?\s{0,3}(?<secret>\d(?:[ -]?\d){5,17})(?![\d-])/gi,
    // "account" stands at most "checking " after the start.
    from: after('account', 9),
  },
  {
    name: 'ifsc',
    label: 'bank code',
    find: /\b[A-Z]{4}0[A-Z0-9]{6}\b/g,
    // Tried only four characters before a "0".
    near: '0',
    window: 4,
    check: (found) => hasDigit(found.slice(-6)),
    inLine: true,
  },
  {
    name: 'one-time-code',
    label: 'one-time code',
    find: new RegExp(
      String.raw`(?:${CODE_PHRASE})${CODE_LEAD}(?<secret>\d{3}[ -]\d{3}|\d{4,8})(?![\d-])`,
      'gi',
    ),
    // Every phrase above ends in one of these words, and the code stands at most "one time
    // passpassword is    :   " after its start.
    from: after('code', 30),
    near: { digits: 'code' },
    window: 30,
  },
  {
    name: 'one-time-code',
    label: 'one-time code',
    find: /\b(?<secret>\d{4,8})(?= is your\b[^\r\n]{0,40}?\b(?:code|otp|passcode|pin)\b)/gi,
    // The place found is the code's first digit.
    from: after('isYour', 0),
    inLine: true,
  },
  {
    name: 'setting',
    label: 'secret',
    find: new RegExp(
      String.raw`${LINE_START}${SETTING_NAMED}(?<nq>['"]?)(?<name>[A-Za-z_][A-Za-z0-9_.-]{0,80})\k<nq>[ \t]{0,4}[=:][ \t]{0,4}(?<q>['"])(?<secret>[^\r\n'"]{1,500})(?=\k<q>[ \t]{0,40},?[ \t]{0,40}\r?${LINE_END})`,
      'g',
    ),
    from: (text) => (text.includes('"') || text.includes("'") ? settingFrom(text) : -1),
    near: SETTING_LINES,
    check: settingCheck,
    inLine: true,
  },
  {
    name: 'setting',
    label: 'secret',
    find: new RegExp(
      String.raw`${LINE_START}${SETTING_NAMED}(?<name>[A-Za-z_][A-Za-z0-9_.-]{0,80})[ \t]{0,4}[=:][ \t]{0,4}(?<secret>[^\s'"#,]{1,500})(?=[ \t]{0,40}(?:#|\r?${LINE_END}))`,
      'g',
    ),
    from: settingFrom,
    near: SETTING_LINES,
    check: settingCheck,
    inLine: true,
  },
  {
    name: 'setting',
    label: 'secret',
    find: /"(?<name>[A-Za-z_][A-Za-z0-9_.-]{0,80})"[ \t]{0,4}:[ \t]{0,4}"(?<secret>[^\r\n"\\]{1,500})(?=")/g,
    // Looking for a quote at every place costs more than knowing the text holds none.
    from: (text) => (text.includes('"') ? settingFrom(text) : -1),
    check: settingCheck,
    inLine: true,
  },
];

/** The pattern names in the order they run; each appears once. */
export const patternNames = [...new Set(patterns.map((pattern) => pattern.name))];

/** A row made ready to run: its expressions compiled once, `find` anchored where it is tried. */
interface Row extends Pattern {
  /** `find` tried only at the `window` + 1 places from where it is set, nearest first, for the
   * places `near` finds; the match proper is its group `whole`. */
  at?: RegExp;
  replacement: string;
  /** The groups of each search (see `searches`) the replacement holds. */
  replacementGroups: number[];
}

const rows: Row[] = patterns.map((pattern) => ({
  ...pattern,
  at: pattern.near === undefined ? undefined : new RegExp(`[\\s\\S]{0,${pattern.window ?? 0}}?(?<whole>${pattern.find.source})`, `${pattern.find.flags.replace('g', '')}y`),
  replacement: `[removed: ${pattern.label}]`,
  replacementGroups: searches.map((search) => search.groupsIn(`[removed: ${pattern.label}]`)),
}));

/** A match: where it starts, its text, and its named parts. */
interface Found {
  index: number;
  text: string;
  groups: Record<string, string | undefined>;
}

/** Where `near` is first found in `text` from `start` on; -1 when nowhere. */
function placeOf(near: NonNullable<Pattern['near']>, text: string, start: number): number {
  if (typeof near === 'string') return text.indexOf(near, start);
  const places = near instanceof RegExp ? placesOf(near, text, start) : digits.places(text, near.digits);
  // The first place from `start` on, halving the range.
  let low = 0;
  let high = places.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (places[middle]! < start) low = middle + 1;
    else high = middle;
  }
  return low < places.length ? places[low]! : -1;
}

/** Every place `near` finds in a text from where it was first asked about on, found once: rows
 * that share their `near` run over the same text in turn. */
const placesFound = new Map<RegExp, { text: string; from: number; places: number[] }>();
function placesOf(near: RegExp, text: string, from: number): number[] {
  let found = placesFound.get(near);
  if (found === undefined || found.text !== text || found.from > from) {
    const places: number[] = [];
    // Places may overlap: each is looked for from the one before.
    near.lastIndex = from;
    for (let place = near.exec(text); place !== null; place = near.exec(text)) {
      places.push(place.index);
      near.lastIndex = place.index + 1;
    }
    found = { text, from, places };
    placesFound.set(near, found);
  }
  return found.places;
}

/** The next match of `row` in `text` from `from` on, whether or not its check takes it. */
function nextMatch(row: Row, text: string, from: number, find: RegExp): Found | null {
  if (!row.near || !row.at) {
    find.lastIndex = from;
    const match = find.exec(text);
    return match && { index: match.index, text: match[0], groups: match.groups ?? {} };
  }
  // A match starting at or after `start` holds a place `near` finds, which is no earlier than it
  // and at most `window` later: none starts before `window` ahead of the first such place.
  const window = row.window ?? 0;
  for (let start = from; start <= text.length; ) {
    const near = placeOf(row.near, text, start);
    if (near === -1) return null;
    const at = Math.max(start, near - window);
    row.at.lastIndex = at;
    const match = row.at.exec(text);
    if (match !== null) {
      const groups = match.groups!;
      return { index: at + match[0].length - groups.whole!.length, text: groups.whole!, groups };
    }
    start = at + window + 1;
  }
  return null;
}

/** The secret in a candidate: the candidate when it passes the row's check, else its longest
 * shorter form that does; none when nothing does. */
function secretIn(row: Row, candidate: string, groups: Record<string, string | undefined>): string | undefined {
  if (!row.check || row.check(candidate, groups)) return candidate;
  for (let end = candidate.length - 1; end > 0 && row.cutBefore; end -= 1) {
    if (row.cutBefore.includes(candidate[end]!) && row.check(candidate.slice(0, end), groups)) return candidate.slice(0, end);
  }
  return undefined;
}

/** What a row that replaced nothing gives: made once, as most rows replace nothing. */
const UNCHANGED = Object.freeze({ text: '', replaced: 0 });

/** One row over the text: the new text and how many candidates it replaced (and no text when it
 * replaced none). */
function apply(row: Row, text: string): { text: string; replaced: number } {
  const from = row.from ? row.from(text) : 0;
  if (from === -1) return UNCHANGED;
  const find = row.unless && !text.includes(row.unless.literal) ? row.unless.find : row.find;
  const out: string[] = [];
  let copied = 0;
  let replaced = 0;
  for (let match = nextMatch(row, text, from, find); match !== null; ) {
    const end = match.index + match.text.length;
    if (match.text === '') {
      match = nextMatch(row, text, end + 1, find);
      continue;
    }
    const groups = match.groups;
    const candidate = groups.secret ?? match.text;
    const secret = secretIn(row, candidate, groups);
    if (secret === undefined) {
      match = nextMatch(row, text, end, find);
      continue;
    }
    const start = end - candidate.length;
    out.push(text.slice(copied, start), row.replacement);
    // The search goes on after the secret, which may end before the match does.
    copied = start + secret.length;
    replaced += 1;
    match = nextMatch(row, text, copied, find);
  }
  if (replaced === 0) return UNCHANGED;
  out.push(text.slice(copied));
  return { text: out.join(''), replaced };
}

const REMOVED_MARK = '[removed: ';

/** The lines of `text` that hold a replacement, one per line. Every line a replacement changed
 * holds one; the others are as they were. */
function markedLines(text: string): string {
  const lines: string[] = [];
  for (let at = text.indexOf(REMOVED_MARK); at !== -1; ) {
    const start = text.lastIndexOf('\n', at) + 1;
    const end = text.indexOf('\n', at);
    lines.push(text.slice(start, end === -1 ? text.length : end));
    at = end === -1 ? -1 : text.indexOf(REMOVED_MARK, end);
  }
  return lines.join('\n');
}

/** Milliseconds spent in each row while `timeRows` measures; none otherwise. A search shared by
 * rows counts to the row that first asks for it. */
let spent: number[] | null = null;

/** The row at `index` over the text, timed while `timeRows` measures. */
function applyAt(index: number, text: string): { text: string; replaced: number } {
  if (spent === null) return apply(rows[index]!, text);
  const start = performance.now();
  const result = apply(rows[index]!, text);
  spent[index]! += performance.now() - start;
  return result;
}

/** The milliseconds each row spends while `run` redacts, in the order the rows run: where the
 * time goes, for the benchmark. A kind with several rows lists each with its number. */
export function timeRows(run: () => void): { row: string; ms: number }[] {
  spent = rows.map(() => 0);
  try {
    run();
    return rows.map((row, index) => {
      const same = rows.filter((other) => other.name === row.name);
      return { row: same.length > 1 ? `${row.name} ${same.indexOf(row) + 1}` : row.name, ms: spent![index]! };
    });
  } finally {
    spent = null;
  }
}

/** Takes every secret out of `text`, counting by kind. */
export function redactSecrets(text: string): Redacted {
  const removed: Record<string, number> = {};
  let current = text;
  // After the first pass a row runs again only where the text changed since it last ran: not at
  // all if it found nothing and nothing changed since, and only over the changed lines if it
  // found nothing and no match of it reaches past a line.
  let changes = 0;
  const cleanAt: (number | undefined)[] = [];
  let marked: { at: number; lines: string } | undefined;
  for (let pass = 0; pass < MAX_PASSES; pass += 1) {
    const before = current;
    for (let index = 0; index < rows.length; index += 1) {
      const row = rows[index]!;
      const clean = cleanAt[index];
      if (clean === changes) continue;
      if (clean !== undefined && row.inLine) {
        if (marked?.at !== changes) marked = { at: changes, lines: markedLines(current) };
        if (applyAt(index, marked.lines).replaced === 0) {
          cleanAt[index] = changes;
          continue;
        }
      }
      const result = applyAt(index, current);
      if (result.replaced === 0) {
        cleanAt[index] = changes;
        continue;
      }
      cleanAt[index] = undefined;
      removed[row.name] = (removed[row.name] ?? 0) + result.replaced;
      searches.forEach((search, i) => search.absentAfter(current, row.replacementGroups[i]!, result.text));
      current = result.text;
      changes += 1;
    }
    if (current === before) break;
  }
  forgetSearches();
  const count = Object.values(removed).reduce((sum, n) => sum + n, 0);
  return { text: current, removed, count };
}

/** The text with every secret taken out. */
export function redactText(text: string): string {
  return redactSecrets(text).text;
}

/** The kinds none of whose matches reach past a line break. */
export const inLineNames = patternNames.filter((name) => rows.every((row) => row.name !== name || row.inLine));

/** Whether the patterns called by one of `names` alone find something to replace in `text`. */
export function findsAs(names: string[], text: string): boolean {
  const finds = rows.some((row) => names.includes(row.name) && apply(row, text).replaced > 0);
  forgetSearches();
  return finds;
}
