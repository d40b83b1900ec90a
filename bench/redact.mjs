// The secret redactor against secretlint's in-process lint over the same few MB: secretlint's
// rule vectors, the corpus made per vendor, and input built to be slow. Prints MB/s of each, the
// ratio, and the findings of secretlint that our redaction misses where a row of ours covers
// them (the target: at least 10 times secretlint's speed, and no miss).
//
//   cd page && npx tsx ../bench/redact.mjs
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
 * would otherwise count against whichever side happened to wait. No collection is forced between
 * rounds: a forced one makes secretlint's next round up to twice as slow (it builds again what the
 * collection dropped), which the page's use never asks of it, and barely touches ours. */
async function timed(run) {
  const start = process.cpuUsage();
  await run();
  const used = process.cpuUsage(start);
  return (used.user + used.system) / 1e6;
}

const lint = await secretlint();
// Untimed rounds first, so neither pays in the timed ones for compiling its code (both get
// faster over the first few rounds).
const WARM_ROUNDS = 6;
const TIMED_ROUNDS = 15;
for (let round = 0; round < WARM_ROUNDS; round += 1) {
  texts.forEach((text) => redactSecrets(text));
  for (const text of texts) await lint(text);
}
// Rounds taken in turns and their medians kept, so a stall of a shared machine neither decides
// nor falls on one side only. A round of ours lasts only some tens of milliseconds, and a shared
// machine's speed swings over seconds: many rounds, each side's next to the other's.
const ourTimes = [];
const theirTimes = [];
for (let round = 0; round < TIMED_ROUNDS; round += 1) {
  ourTimes.push(await timed(() => texts.forEach((text) => redactSecrets(text))));
  theirTimes.push(
    await timed(async () => {
      for (const text of texts) await lint(text);
    }),
  );
}
const median = (times) => times.sort((a, b) => a - b)[Math.floor(times.length / 2)];
const ours = median(ourTimes);
const theirs = median(theirTimes);
let misses = 0;
for (const vector of vectors()) misses += compare(vector.text, vector.messages, redactText, findsAs).misses.length;
for (const line of generatedCorpus(20)) misses += compare(line.text, await lint(line.text), redactText, findsAs).misses.length;

console.log(`input: ${mb.toFixed(2)} MB in ${texts.length} texts`);
console.log(`redactSecrets: ${(mb / ours).toFixed(2)} MB/s (${ours.toFixed(3)} s of processor time, median of ${TIMED_ROUNDS} rounds)`);
console.log(`secretlint:    ${(mb / theirs).toFixed(2)} MB/s (${theirs.toFixed(3)} s of processor time, median of ${TIMED_ROUNDS} rounds)`);
console.log(`ratio: ${(theirs / ours).toFixed(1)} times secretlint (target: at least 10)`);
console.log(`misses on shared vectors: ${misses} (target: 0)`);
