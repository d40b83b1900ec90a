// What the redactor is compared with secretlint on: secretlint's own rule vectors, and a corpus
// made here of keys in each vendor's published form, near misses, and input built to be slow.
// Shared by the differential test (page/tests/unit/sources) and the benchmark (bench/redact.mjs).
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));

/** The vectors' folder: secretlint's rule snapshots, kept with their README and licence. */
export function vectorsFolder() {
  return join(here, 'vectors');
}

/** Which of our pattern names a secretlint finding falls under; none when no row covers it. */
export function covering(messageId) {
  if (messageId.startsWith('STRIPE_')) return ['stripe'];
  return {
    AWSAccessKeyID: ['aws-key-id'],
    AWSSecretAccessKey: ['aws-secret'],
    ANTHROPIC_API_KEY: ['anthropic'],
    OPENAI_TOKEN: ['openai'],
    GITHUB_TOKEN: ['github'],
    PackageJSON_xOauthToken: ['github'],
    GITLAB_PERSONAL_ACCESS_TOKEN: ['gitlab'],
    HUGGINGFACE_USER_ACCESS_TOKEN: ['huggingface'],
    NPM_ACCESS_TOKEN: ['npm'],
    Npmrc_authToken: ['npm'],
    SLACK_TOKEN: ['slack'],
    IncomingWebhook: ['slack'],
    PrivateKey: ['private-key'],
    PrivateKeyJSON: ['private-key'],
    BasicAuth: ['url-password'],
    MongoDBConnection: ['url-password'],
    MySQLConnection: ['url-password'],
    PostgreSQLConnection: ['url-password'],
  }[messageId] ?? [];
}

/** A package of the page's development dependencies, where this file's own folder has none. */
const fromPage = (name) => import(pathToFileURL(createRequire(join(here, '../../page/package.json')).resolve(name)).href);

/** secretlint's in-process lint with its recommended preset (which holds the OpenAI and
 * Anthropic rules since version 13). */
export async function secretlint() {
  const { lintSource } = await fromPage('@secretlint/core');
  const preset = (await fromPage('@secretlint/secretlint-rule-preset-recommend')).creator;
  const config = { rules: [{ id: '@secretlint/secretlint-rule-preset-recommend', rule: preset }] };
  return async (content) => {
    const result = await lintSource({
      source: { content, filePath: '/corpus.txt', ext: '.txt', contentType: 'text' },
      options: { config, noPhysicFilePath: true },
    });
    return result.messages;
  };
}

/** The findings of secretlint that survive our redaction, `redact`: those of a vendor a row of
 * ours covers are misses, whatever the reason; the rest are listed. A finding is judged on the
 * lines it stands on. */
export function compare(text, messages, redact) {
  const misses = [];
  const listed = [];
  for (const message of messages) {
    const [start, end] = message.range;
    const span = text.slice(start, end);
    const lines = text.slice(text.lastIndexOf('\n', start - 1) + 1, (text.indexOf('\n', end) + 1 || text.length + 1) - 1);
    if (!redact(lines).includes(span)) continue;
    if (covering(message.messageId).length > 0) misses.push({ id: message.messageId, span });
    else listed.push({ id: message.messageId, span });
  }
  return { misses, listed };
}

/** Every vector: its rule and case, the text, and what secretlint 13 reported for it. */
export function vectors() {
  const root = vectorsFolder();
  const found = [];
  for (const rule of readdirSync(root, { withFileTypes: true })) {
    if (!rule.isDirectory()) continue;
    for (const kase of readdirSync(join(root, rule.name), { withFileTypes: true })) {
      if (!kase.isDirectory()) continue;
      const folder = join(root, rule.name, kase.name);
      if (!existsSync(join(folder, 'output.json'))) continue;
      const output = JSON.parse(readFileSync(join(folder, 'output.json'), 'utf8'));
      // A case whose input is a dot-file (an .npmrc) is read from the text its output records.
      const input = readdirSync(folder).find((name) => name === 'input' || name.startsWith('input.'));
      const buffer = input ? readFileSync(join(folder, input)) : Buffer.from(output.sourceContent ?? '', 'utf8');
      // Binary inputs (keystores) are no text the page would send.
      if (buffer.length === 0 || buffer.includes(0)) continue;
      const { messages } = output;
      found.push({ name: `${rule.name}/${kase.name}`, text: buffer.toString('utf8'), messages });
    }
  }
  return found;
}

/** A small seeded generator, so the corpus is the same on every run. */
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const ALNUM = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
const UPPER_DIGITS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
const URLSAFE = `${ALNUM}_-`;
const B64 = `${ALNUM}+/`;

/** Keys in each vendor's form, a near miss of each, and lines that hold them as files do. */
export function generatedCorpus(count = 20, seed = 7) {
  const next = random(seed);
  const pick = (alphabet, n) => Array.from({ length: n }, () => alphabet[Math.floor(next() * alphabet.length)]).join('');
  const withDigit = (alphabet, n) => `${pick(alphabet, n - 2)}7${pick('abcdefghij', 1)}`;
  const forms = {
    anthropic: () => `sk-ant-api03-${withDigit(URLSAFE, 93)}AA`,
    openai: () => `sk-proj-${withDigit(URLSAFE, 60)}T3BlbkFJ${withDigit(URLSAFE, 60)}`,
    github: () => `ghp_${withDigit(ALNUM, 36)}`,
    'github-fine': () => `github_pat_11${withDigit(ALNUM, 20)}_${withDigit(ALNUM, 59)}`,
    stripe: () => `sk_live_${withDigit(ALNUM, 24)}`,
    slack: () => `xoxb-${pick('0123456789', 11)}-${pick('0123456789', 13)}-${withDigit(ALNUM, 24)}`,
    'slack-webhook': () => `https://hooks.slack.com/services/T${pick(UPPER_DIGITS, 8)}/B${pick(UPPER_DIGITS, 8)}/${withDigit(ALNUM, 24)}`,
    'aws-key-id': () => `AKIA${pick(UPPER_DIGITS, 16)}`,
    'aws-secret': () => `aws_secret_access_key = ${pick(B64, 36)}Ab9z`,
    google: () => `AIza${withDigit(URLSAFE, 35)}`,
    'url-password': () => `https://maya:${withDigit(ALNUM, 14)}@db.example.com/app`,
  };
  const misses = {
    anthropic: () => `sk-ant-${pick(ALNUM, 8)}`,
    github: () => `ghp_${pick(ALNUM, 20)}`,
    stripe: () => `sk_live_${pick(ALNUM, 8)}`,
    'aws-key-id': () => `XAKIA${pick(UPPER_DIGITS, 16)}Z`,
    google: () => `AIza${pick(URLSAFE, 20)}`,
    slack: () => `xoxq-${pick(ALNUM, 20)}`,
  };
  const lines = [];
  for (let i = 0; i < count; i += 1) {
    for (const [vendor, make] of Object.entries(forms)) lines.push({ vendor, text: `${vendor.toUpperCase()}_VALUE=${make()}`, secret: true });
    for (const [vendor, make] of Object.entries(misses)) lines.push({ vendor, text: `note ${make()} end`, secret: false });
  }
  return lines;
}

/** Text built to make a careless pattern slow: long digit runs, many "Bearer", key blocks never ended. */
export function adversarial(size = 1 << 20) {
  const parts = [
    '4'.repeat(4096),
    'Bearer '.repeat(512),
    '-----BEGIN RSA PRIVATE KEY-----\n'.repeat(64),
    'aws secret '.repeat(256),
    'https://a:'.repeat(512),
    'account 1 2 3 4 5 6 7 8 9 '.repeat(128),
  ];
  let text = '';
  for (let i = 0; text.length < size; i += 1) text += `${parts[i % parts.length]}\n`;
  return text;
}
