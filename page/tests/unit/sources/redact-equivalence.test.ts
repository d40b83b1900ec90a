// The fast redactor against the plain one it replaced: for the table's inputs, secretlint's
// vectors, the vendor corpus, slow-making input and many texts stitched at random from the
// pieces the rows look for, both give the same text and the same counts.
import { expect, test } from 'vitest';
import { adversarial, generatedCorpus, vectors } from '../../../../bench/redact/corpus.mjs';
import { findsAs, inLineNames, redactSecrets } from '../../../src/sources/redact';
import { redactCases } from '../redact-cases';
import { redactSecrets as plainRedactSecrets } from './redact-reference';

/** A small seeded generator, so a failing text can be made again. */
function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const body40 = 'Ab3dEf6hIj9lMn2pQr5tUv8xYz1bCd4fGh7jKl0n';

/** Pieces the rows start, end or stop at, near misses of them, and the text between. */
const pieces = [
  '-----BEGIN RSA PRIVATE KEY-----', '-----END RSA PRIVATE KEY-----', '-----BEGIN PRIVATE KEY-----', '-----END PRIVATE KEY-----',
  'MIIEowIBAAKCAQEAx4abcdefgh', '\\n', '\\r', 'postgres://', 'https://', '://', 'admin:', 's3cr:et', '@', '@db.example.com/',
  'sk-ant-api03-', 'sk-', 'sk-proj-', 'sk_live_', 'rk_test_', 'whsec_', 'ghp_', 'github_pat_', 'AKIA', 'ASIA', 'IOSFODNN7EXAMPLE',
  'aws', 'AWS_', 'secret', '_access_key', body40, body40.slice(0, 39), `${body40}=`, 'xoxb-', 'xoxo-', 'https://hooks.slack.com/services/',
  'xapp-', 'xoxe.xoxp-', 'https://hooks.slack.com/workflows/', 'glpat-', 'gldt-', '_gitlab_session=', 'npm_', ':_authToken=', '_auth = ',
  '${NPM_TOKEN}', 'hf_', 'api_org_', 'FakeFakeFakeFakeFakeFakeFakeFakeFa', ':x-oauth-basic@', 'git+https://', '12/28', ' 123', '4242424242424242',
  'AIza', 'ya29.', 'GOCSPX-', 'eyJhbGciOiJIUzI1NiJ9', '.', 'eyJzdWIiOiIxMjM0NTY3ODkwIn0', 'Bearer ', 'bearer\t', 'Authorization: ',
  '4111 1111 1111 1111', '4111111111111111', '5555-5555-5555-4444', '3782 822463 10005', '1234', '12', '7', '0', ' ', '-', '--',
  'GB82 WEST 1234 5698 7654 32', 'GB82WEST12345698765432', 'DE89370400440532013000', 'IBAN ', 'routing number: ', 'ABA #', 'rtn ',
  '011000015', '011000016', 'account no. ', 'Account ', 'acct# ', 'a/c ', 'savings account is ', '12-3456-78', 'IFSC ', 'HDFC0001234',
  'otp: ', 'OTP', 'one-time code ', 'one time password is ', 'passcode', 'verification code', 'login code: ', 'error code: ', 'code ',
  'pin:', 'PIN is ', ' is your ', 'login code', '123456', '123-456', '482913', 'password', 'db_password', 'token', 'API_KEY', 'key',
  'dsn', 'public_key', 'max_tokens', '_url', 'export ', '  ', '\t', '- ', '* ', '=', ': ', ' = ', ':', '"', "'", '#', ',', '{', '}',
  '[removed: secret]', 'changeme', 'true', '$SECRET', 'hunter2hunter', 'value', '\n', '\n', '\n', '\r\n', '\u2028', 'İ', 'é',
  'The plan ships on 2026-01-04. ', 'notes ', 'x', 'Z', '/', '+', '_',
];

function stitched(next: () => number, count: number): string {
  let text = '';
  for (let i = 0; i < count; i += 1) text += pieces[Math.floor(next() * pieces.length)];
  return text;
}

/** Short lines of pieces pressed together, so that what one row removes brings a match of an
 * earlier row to light on the same line or the next one (the later passes' work). */
function pressedLines(next: () => number): string {
  const lines: string[] = [];
  const count = 1 + Math.floor(next() * 8);
  for (let i = 0; i < count; i += 1) lines.push(stitched(next, 1 + Math.floor(next() * 5)));
  return lines.join(next() < 0.8 ? '\n' : '\r\n');
}

/** The table's inputs, secretlint's vectors, the corpus, slow-making input, and texts stitched
 * at random from the pieces, the same on every run. */
function texts(): string[] {
  const all = [
    ...redactCases.map(([, input]) => input),
    ...vectors().map((vector) => vector.text),
    generatedCorpus(40).map((line) => line.text).join('\n'),
    adversarial(1 << 16),
  ];
  const next = random(29);
  for (let i = 0; i < 4000; i += 1) all.push(stitched(next, 1 + Math.floor(next() * 40)));
  for (let i = 0; i < 4000; i += 1) all.push(pressedLines(next));
  // Secrets by name of every length near forty, anywhere in the text and however they end.
  for (let at = 0; at < 100; at += 1) {
    for (let length = 38; length <= 42; length += 1) {
      for (const end of ['', '=', ' ', '\n', '/']) {
        const secret = body40.repeat(2).slice(0, length);
        all.push(`${' '.repeat(at)}aws secret: ${secret}${end}`, `${'ab-'.repeat(at).slice(0, at)}aws secret ${secret}${end}`);
      }
    }
  }
  // A secret by name just after a longer run of its characters, at every offset.
  for (let extra = 0; extra < 45; extra += 1) all.push(`${'/'.repeat(22 + extra)}awssecret${'B'.repeat(10)}=${body40}`);
  // A replacement whose own words bring an earlier row's match to light in the next pass.
  all.push(`aws "token": "hunter2hunter" ${body40}`, `aws "token": "hunter2hunter" ${body40}\n${'x'.repeat(50)} secret`);
  // A key after every prefix a vendor gives its keys, alone and in a line.
  const prefixes = ['ghp_', 'gho_', 'ghu_', 'ghs_', 'ghr_', 'github_pat_', 'sk_live_', 'sk_test_', 'rk_live_', 'rk_test_', 'whsec_'];
  prefixes.push('xoxa-', 'xoxb-', 'xoxe-', 'xoxo-', 'xoxp-', 'xoxr-', 'xoxs-', 'xoxe.xoxb-', 'xapp-', 'AIza', 'ya29.', 'GOCSPX-', 'AKIA', 'ASIA');
  prefixes.push('sk-', 'sk-proj-', 'glpat-', 'gloas-', 'glrtr-', 'glagent-', 'GR1348941', '_gitlab_session=', 'npm_', 'hf_', 'api_org_');
  for (const prefix of prefixes) {
    all.push(`${prefix}${body40}`, `key ${prefix}${body40.toUpperCase()} end`, `${prefix}${body40.replace(/\d/g, 'x').slice(0, 34)}.`);
  }
  // A token as an address's user name, and an .npmrc login, of every length near the bounds.
  for (let length = 18; length <= 22; length += 1) {
    all.push(`git+https://${body40.slice(0, length)}:x-oauth-basic@github.com/a.git`, `//r.example/:_authToken=${body40.slice(0, length - 16)}`);
  }
  // Cards followed by what people write after them.
  for (const card of ['4242424242424242', '4111 1111 1111 1111', '4111-1111-1111-1111', '3782 822463 10005', '4111111111111112']) {
    for (const after of [' 12/28', ' 123', '-737', ' 1234 5678', ` ${card}`, ' 09', '']) all.push(`Card: ${card}${after}`);
  }
  // Settings on lines broken in every way a line can be, the first at the very start.
  for (const lineBreak of ['\n', '\r\n', '\r', '\u2028', '\u2029']) {
    const lines = ['api_key = hunter2hunter', "  - export DB_PASSWORD='hunter2hunter' ,", 'note: plain words', 'token=abcd # c', '"pwd": "x"'];
    all.push(lines.join(lineBreak), `x${lineBreak}${lines.join(lineBreak)}${lineBreak}`);
  }
  // The one-time phrases whose last word is no code word, and those whose word stands furthest in.
  const phrases = ['one time password', 'one-time password', 'One-Time passpassword', 'ONE TIME PASSWORD'];
  for (const phrase of [...phrases, 'authentication code', 'authorization code', 'two-factor code']) {
    all.push(`${phrase}: 482913`, `${phrase} 482913`, `Your ${phrase} is 482 913.`);
  }
  // Codes of every length at the very start, before the words that name them.
  for (let length = 3; length <= 9; length += 1) all.push(`${'123456789'.slice(0, length)} is your login code`);
  return all;
}

test('the fast redactor gives what the plain one gives on every kind of text', () => {
  for (const text of texts()) expect(redactSecrets(text), JSON.stringify(text)).toEqual(plainRedactSecrets(text));
}, 120_000);

test('a kind said to stay within a line finds something in a text only where it does in one of its lines', () => {
  expect(inLineNames).toContain('card');
  expect(inLineNames).not.toContain('bank-account');
  for (const text of texts()) {
    const lines = text.split('\n');
    for (const name of inLineNames) {
      expect(findsAs([name], text), `${name}: ${JSON.stringify(text)}`).toBe(lines.some((line) => findsAs([name], line)));
    }
  }
}, 120_000);
