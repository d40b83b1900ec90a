// The secret redactor against secretlint's in-process lint over the same few MB: secretlint's
// rule vectors, the corpus made per vendor, and input built to be slow. Prints MB/s of each, the
// ratio, and the findings of secretlint that our redaction misses where a row of ours covers
// them (the target: at least 10 times secretlint's speed, and no miss).
//
//   cd page && npx tsx ../bench/redact.mjs
import { execFileSync } from 'node:child_process';
import { loadavg } from 'node:os';
import { fileURLToPath } from 'node:url';
import { adversarial, compare, generatedCorpus, secretlint, vectors } from './redact/corpus.mjs';
import { findsAs, redactSecrets, redactText } from '../page/src/sources/redact.ts';

const parts = [
  ...vectors().map((vector) => vector.text),
  generatedCorpus(400).map((line) => line.text).join('\n'),
  adversarial(1 << 20),
];
// Split into file-sized texts, as the page redacts one file or one turn at a time.
const texts = parts.flatMap((text) => {
  const pieces = [];
  for (let at = 0; at < text.length; at += 64 * 1024) pieces.push(text.slice(at, at + 64 * 1024));
  return pieces;
});
const bytes = texts.reduce((sum, text) => sum + Buffer.byteLength(text), 0);
const mb = bytes / 1e6;

/** Seconds of processor time spent in `run`: on a shared machine, time waited for a processor
 * would otherwise count against whichever side happened to wait. */
async function timed(run) {
  const start = process.cpuUsage();
  await run();
  const used = process.cpuUsage(start);
  return (used.user + used.system) / 1e6;
}

// Each side runs in a process of its own, so neither pays for the other's garbage nor for a
// collection forced between them (a forced one made secretlint's next round up to twice as
// slow). Untimed rounds come first, so neither pays in the timed ones for compiling its code.
const WARM_ROUNDS = 6;
const TIMED_ROUNDS = 15;
const TURNS = 3;
if (process.argv.includes('--side')) {
  const side = process.argv[process.argv.indexOf('--side') + 1];
  const lint = side === 'secretlint' ? await secretlint() : null;
  const round = lint
    ? async () => {
        for (const text of texts) await lint(text);
      }
    : () => texts.forEach((text) => redactSecrets(text));
  for (let warm = 0; warm < WARM_ROUNDS; warm += 1) await round();
  const times = [];
  for (let timedRound = 0; timedRound < TIMED_ROUNDS; timedRound += 1) times.push(await timed(round));
  console.log(JSON.stringify(times));
  process.exit(0);
}

// The two sides' processes in turns, their rounds pooled and the medians kept, so a stall of a
// shared machine neither decides nor falls on one side only.
const runSide = (name) =>
  JSON.parse(
    execFileSync(process.execPath, [...process.execArgv, fileURLToPath(import.meta.url), '--side', name], {
      encoding: 'utf8',
    }),
  );
const loadBefore = loadavg();
const ourTimes = [];
const theirTimes = [];
for (let turn = 0; turn < TURNS; turn += 1) {
  ourTimes.push(...runSide('redactSecrets'));
  theirTimes.push(...runSide('secretlint'));
}
const median = (times) => times.sort((a, b) => a - b)[Math.floor(times.length / 2)];
const ours = median(ourTimes);
const theirs = median(theirTimes);
const lint = await secretlint();
let misses = 0;
for (const vector of vectors()) misses += compare(vector.text, vector.messages, redactText, findsAs).misses.length;
for (const line of generatedCorpus(20)) misses += compare(line.text, await lint(line.text), redactText, findsAs).misses.length;

const load = (figures) => figures.map((figure) => figure.toFixed(2)).join(' ');
console.log(`load average before: ${load(loadBefore)}, after: ${load(loadavg())}`);
console.log(`input: ${mb.toFixed(2)} MB in ${texts.length} texts`);
console.log(`redactSecrets: ${(mb / ours).toFixed(2)} MB/s (${ours.toFixed(3)} s of processor time, median of ${TURNS * TIMED_ROUNDS} rounds)`);
console.log(`secretlint:    ${(mb / theirs).toFixed(2)} MB/s (${theirs.toFixed(3)} s of processor time, median of ${TURNS * TIMED_ROUNDS} rounds)`);
console.log(`ratio: ${(theirs / ours).toFixed(1)} times secretlint (target: at least 10)`);
console.log(`misses on shared vectors: ${misses} (target: 0)`);
