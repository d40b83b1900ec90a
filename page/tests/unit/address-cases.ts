// Cases of address cleaning and of sensitive sites, run by the unit tests and once more in a real
// browser engine, whose address parser is the one the desktop uses.

/** An address as given, and what cleaning leaves of it (null: not a web address). */
export const cleaningCases: [string, string | null][] = [
  ['https://user:pw@example.com/a?utm_source=x&id=3&AccessToken=abc#frag', 'https://example.com/a?id=3'],
  ['  http://example.com/  ', 'http://example.com/'],
  ['https://ex.com/?code=1&state=2&q=a+b%20c', 'https://ex.com/?q=a+b%20c'],
  ['https://ex.com/?token=1&keep=1&token=2', 'https://ex.com/?keep=1'],
  ['https://ex.com/p?MY_SECRET=1&refresh_token=2&X-Amz-Signature=s&fbclid=f&sessionid=3', 'https://ex.com/p'],
  ['https://ex.com/p?tokens=1&monkey=2', 'https://ex.com/p?tokens=1&monkey=2'],
  ['ftp://example.com/file', null],
  ['example.com/no-scheme', null],
  ['javascript:alert(1)', null],
];

/** An address and whether its site is too private to read. */
export const sensitiveCases: [string, boolean][] = [
  ['https://mail.example.com/inbox', true],
  ['https://Webmail.Example.org./', true],
  ['https://netbanking.example.in/', true],
  ['https://www.mail.example.com/', false],
  ['https://mail/', false],
  ['https://example.bank/', true],
  ['https://my.insurance/claims', true],
  ['https://shop.example.com/en-gb/sign-in', true],
  ['https://shop.example.com/de/checkout/step-2', true],
  ['https://shop.example.com/OAuth2', true],
  ['https://shop.example.com/blog/login', false],
  ['https://shop.example.com/english/login', false],
  ['https://shop.example.com/loginhelp', false],
  ['https://secure.chase.com/web/auth', true],
  ['https://chase.com/', true],
  ['https://notchase.com/', false],
  ['https://dashboard.stripe.com/payments', true],
  ['https://stripe.com/docs', false],
  ['https://github.com/login/device', true],
  ['https://github.com/octocat', false],
  ['https://vault.bitwarden.com/#/vault', true],
];
