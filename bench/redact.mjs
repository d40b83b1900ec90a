// The secret redactor against secretlint's in-process lint, per kind of text (bench/redact/kinds.mjs):
// the MB/s of each and the ratio for every kind and for all of them together, and the findings of
// secretlint that our redaction leaves where a row of ours covers the vendor. The target: at least
// 2 times secretlint's speed on every kind, 5 times on the whole, and no miss. Where a target is
// not met, or with --rows, it prints where our time goes: each row's milliseconds per MB of each
// kind.
//
//   cd page && npx tsx ../bench/redact.mjs [--rows]
import { execFileSync } from 'node:child_process';
import { loadavg } from 'node:os';
import { fileURLToPath } from 'node:url';
import { compare, secretlint } from './redact/corpus.mjs';
import { kinds } from './redact/kinds.mjs';
import { redactSecrets, redactText, timeRows } from '../page/src/sources/redact.ts';

const all = kinds();
const bytesOf = (texts) => texts.reduce((sum, text) => sum + Buffer.byteLength(text), 0);
/** A round goes over a kind's texts as often as it takes to pass this many bytes, so that small
 * kinds are not timed at the clock's grain. */
const ROUND_BYTES = 400_000;
const passesOf = (texts) => Math.max(1, Math.ceil(ROUND_BYTES / bytesOf(texts)));

/** Seconds of processor time spent in `run`: on a shared machine, time waited for a processor
 * would otherwise count against whichever side happened to wait. */
async function timed(run) {
  const start = process.cpuUsage();
  await run();
  const used = process.cpuUsage(start);
  return (used.user + used.system) / 1e6;
}

// Each side runs in a process of its own, so neither pays for the other's garbage. Untimed rounds
// come first, so neither pays in the timed ones for compiling its code. A side prints, per kind,
// the processor time of each timed round, for one pass over the kind's texts.
const WARM_ROUNDS = 4;
const TIMED_ROUNDS = 7;
const TURNS = 3;
if (process.argv.includes('--side')) {
  const side = process.argv[process.argv.indexOf('--side') + 1];
  const lint = side === 'secretlint' ? await secretlint() : null;
  const times = {};
  for (const { name, texts } of all) {
    const passes = passesOf(texts);
    const round = async () => {
      for (let pass = 0; pass < passes; pass += 1) {
        if (lint) for (const text of texts) await lint(text);
        else for (const text of texts) redactSecrets(text);
      }
    };
    for (let warm = 0; warm < WARM_ROUNDS; warm += 1) await round();
    times[name] = [];
    for (let timedRound = 0; timedRound < TIMED_ROUNDS; timedRound += 1) times[name].push((await timed(round)) / passes);
  }
  console.log(JSON.stringify(times));
  process.exit(0);
}

// The two sides' processes in turns, their rounds pooled and the medians kept, so a stall of a
// shared machine neither decides nor falls on one side only.
const runSide = (name) =>
  JSON.parse(
    execFileSync(process.execPath, [...process.execArgv, fileURLToPath(import.meta.url), '--side', name], {
      encoding: 'utf8',
      maxBuffer: 1 << 24,
    }),
  );
const loadBefore = loadavg();
const pooled = { ours: {}, theirs: {} };
for (let turn = 0; turn < TURNS; turn += 1) {
  for (const [side, name] of [['ours', 'redactSecrets'], ['theirs', 'secretlint']]) {
    for (const [kind, times] of Object.entries(runSide(name))) (pooled[side][kind] ??= []).push(...times);
  }
}
const median = (times) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];

// The misses: every finding of secretlint over every kind's texts, judged as the differential
// test judges them.
const lint = await secretlint();
const missed = {};
for (const { name, texts } of all) {
  missed[name] = [];
  for (const text of texts) missed[name].push(...compare(text, await lint(text), redactText).misses);
}

const load = (figures) => figures.map((figure) => figure.toFixed(2)).join(' ');
const cell = (text, width) => String(text).padStart(width);
console.log(`load average before: ${load(loadBefore)}, after: ${load(loadavg())}`);
console.log(`processor time, median of ${TURNS * TIMED_ROUNDS} rounds of each side per kind`);
console.log(`${'kind'.padEnd(22)}${cell('MB', 7)}${cell('texts', 7)}${cell('ours MB/s', 11)}${cell('secretlint', 12)}${cell('ratio', 8)}${cell('misses', 8)}`);
let totalMb = 0;
let totalOurs = 0;
let totalTheirs = 0;
let totalMisses = 0;
let targetMissed = false;
const row = (name, mb, count, ours, theirs, misses) =>
  console.log(
    `${name.padEnd(22)}${cell(mb.toFixed(2), 7)}${cell(count, 7)}${cell((mb / ours).toFixed(1), 11)}` +
      `${cell((mb / theirs).toFixed(1), 12)}${cell(`${(theirs / ours).toFixed(1)}x`, 8)}${cell(misses, 8)}`,
  );
for (const { name, texts } of all) {
  const mb = bytesOf(texts) / 1e6;
  const ours = median(pooled.ours[name]);
  const theirs = median(pooled.theirs[name]);
  row(name, mb, texts.length, ours, theirs, missed[name].length);
  targetMissed ||= theirs / ours < 2;
  totalMb += mb;
  totalOurs += ours;
  totalTheirs += theirs;
  totalMisses += missed[name].length;
}
row('the whole', totalMb, all.reduce((sum, kind) => sum + kind.texts.length, 0), totalOurs, totalTheirs, totalMisses);
console.log('target: at least 2x secretlint on every kind, 5x on the whole, and no miss');
for (const [name, misses] of Object.entries(missed)) for (const miss of misses) console.log(`miss in ${name}: ${miss.id} ${miss.span}`);
targetMissed ||= totalTheirs / totalOurs < 5 || totalMisses > 0;

// Where our time goes: each row's milliseconds per MB of each kind, measured in this process over
// rounds as above (a search shared by rows counts to the row that first asks for it).
if (targetMissed || process.argv.includes('--rows')) {
  const perMb = all.map(({ texts }) => {
    const passes = passesOf(texts);
    const round = () => {
      for (let pass = 0; pass < passes; pass += 1) for (const text of texts) redactSecrets(text);
    };
    for (let warm = 0; warm < WARM_ROUNDS; warm += 1) round();
    const spent = timeRows(() => {
      for (let timedRound = 0; timedRound < TIMED_ROUNDS; timedRound += 1) round();
    });
    return spent.map(({ row: name, ms }) => ({ name, ms: ms / (TIMED_ROUNDS * passes) / (bytesOf(texts) / 1e6) }));
  });
  const width = 12;
  console.log(`\nms per MB in each row, by kind`);
  console.log(`${'row'.padEnd(18)}${all.map(({ name }) => cell(name.slice(0, width - 1), width)).join('')}`);
  perMb[0].forEach(({ name }, index) => {
    console.log(`${name.padEnd(18)}${perMb.map((rows) => cell(rows[index].ms.toFixed(2), width)).join('')}`);
  });
  console.log(`${'all rows'.padEnd(18)}${perMb.map((rows) => cell(rows.reduce((sum, { ms }) => sum + ms, 0).toFixed(2), width)).join('')}`);
}
