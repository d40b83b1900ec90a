// The About-you digest over the busiest month the set-up reads: 200 recent transcripts of 1 MB
// each (150 Claude Code, 50 Codex, in ten kept projects) with a few rules files, served by the
// faked desktop program through the page's real bridge object, base64 as the program sends
// them. Prints the time of the whole digest (wall and CPU), the time per transcript, the page heap at its
// largest (sampled as each transcript is handed over and at the end) and the digest's size.
//
//   cd page && npx tsx ../bench/setup-digest.mjs
import { fakeNative } from '../page/tests/unit/fake-native.ts';
import { makeNative } from '../page/src/bridge/native.ts';
import { aboutYouDigest } from '../page/src/domain/setup/digest.ts';
import { base64Of } from '../page/src/kit/base64.ts';

const MB = 1e6;
const FILES = 200;
const CODEX_FILES = 50;
const PROJECTS = 10;
const NOW = Date.parse('2026-12-16T12:00:00Z');

let seed = 11;
const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
const words = ['build', 'cart', 'the', 'test', 'fails', 'because', 'of', 'a', 'missing', 'await', 'in', 'checkout', 'flow'];
const prose = (n) => Array.from({ length: n }, () => words[Math.floor(next() * words.length)]).join(' ');
// The tools' output is most of a transcript; a few blocks of it, taken in turn, are enough.
const CODE = Array.from({ length: 8 }, () => Array.from({ length: 120 }, (_, i) => `  const value${i} = compute(${i}, "${prose(3)}");`).join('\n'));
const code = (i) => CODE[i % CODE.length];
const at = (i) => new Date(NOW - 86_400_000 + i * 1000).toISOString();
const folderOf = (n) => `/home/bench/project-${n % PROJECTS}`;

/** One exchange in the tool's own line shapes: the person, the assistant, a tool call and its output. */
const exchange = {
  claude_code: (i, folder) => [
    { type: 'user', sessionId: 's', cwd: folder, timestamp: at(i), message: { role: 'user', content: `${prose(30)} (${i})` } },
    { type: 'assistant', sessionId: 's', timestamp: at(i), message: { role: 'assistant', content: [
      { type: 'text', text: prose(80) }, { type: 'tool_use', id: `t${i}`, name: 'Read', input: { file_path: `${folder}/src/cart.ts` } },
    ] } },
    { type: 'user', sessionId: 's', timestamp: at(i), message: { role: 'user', content: [{ type: 'tool_result', tool_use_id: `t${i}`, content: code(i) }] } },
  ],
  codex: (i) => [
    { timestamp: at(i), type: 'response_item', payload: { type: 'message', role: 'user', content: [{ type: 'input_text', text: `${prose(30)} (${i})` }] } },
    { timestamp: at(i), type: 'response_item', payload: { type: 'message', role: 'assistant', content: [{ type: 'output_text', text: prose(80) }] } },
    { timestamp: at(i), type: 'response_item', payload: { type: 'function_call_output', output: code(i) } },
  ],
};

/** A transcript of about 1 MB, already as the program hands it over. */
function transcript(tool, n) {
  const folder = folderOf(n);
  const lines = tool === 'codex' ? [JSON.stringify({ timestamp: at(0), type: 'session_meta', payload: { id: `x-${n}`, cwd: folder } })] : [];
  let size = 0;
  for (let i = 0; size < MB; i++) {
    for (const line of exchange[tool](i, folder)) {
      const text = JSON.stringify(line);
      lines.push(text);
      size += text.length + 1;
    }
  }
  return base64Of(new TextEncoder().encode(lines.join('\n')));
}

const files = Array.from({ length: FILES }, (_, n) => {
  const tool = n < FILES - CODEX_FILES ? 'claude_code' : 'codex';
  return { tool, path: `/bench/${tool}/${n}.jsonl`, size: MB, modifiedMs: NOW - (n + 1) * 60_000, body: transcript(tool, n) };
});

let peakHeap = 0;
const sampleHeap = () => {
  peakHeap = Math.max(peakHeap, process.memoryUsage().heapUsed);
};

const native = fakeNative('main');
const listed = (tool) => files.filter((file) => file.tool === tool).map(({ path, size, modifiedMs }) => ({ path, size, modifiedMs }));
native.handle('session_files', () => listed('claude_code'));
native.handle('codex_sessions', () => ({ dir: '/bench/codex', files: listed('codex') }));
native.handle('read_file', ({ path }) => {
  sampleHeap();
  return files.find((file) => file.path === path).body;
});
native.handle('session_project', ({ folder }) => ({ key: `key-${folder}`, label: String(folder).split('/').pop() }));
native.handle('setup_rules_files', () =>
  Array.from({ length: PROJECTS }, (_, n) => ({ name: `project-${n}/CLAUDE.md`, text: `${prose(300)}\n` })),
);
const bridge = makeNative(native.transport, {
  userAgent: () => 'Linux', notificationPermission: () => null, requestNotificationPermission: async () => 'denied',
});
const kept = Array.from({ length: PROJECTS }, (_, n) => ({
  key: `key-${folderOf(n)}`, label: `project-${n}`, folder: folderOf(n), sessions: FILES / PROJECTS, lastAt: new Date(NOW).toISOString(), tools: ['claude_code', 'codex'],
}));

globalThis.gc?.();
const heapBefore = process.memoryUsage().heapUsed;
const start = process.hrtime.bigint();
const cpuBefore = process.cpuUsage();
const digest = await aboutYouDigest(bridge, kept, NOW);
const ms = Number(process.hrtime.bigint() - start) / 1e6;
const cpu = process.cpuUsage(cpuBefore);
const cpuMs = (cpu.user + cpu.system) / 1e3;
sampleHeap();

const size = JSON.stringify(digest).length;
const titles = digest.projects.reduce((sum, project) => sum + project.sessionTitles.length, 0);
console.log(`digest of ${FILES} transcripts of 1 MB (${FILES - CODEX_FILES} Claude Code, ${CODEX_FILES} Codex) in ${PROJECTS} projects`);
console.log(`  time:       ${ms.toFixed(0)} ms in all, ${(ms / FILES).toFixed(1)} ms per transcript (CPU ${cpuMs.toFixed(0)} ms: the wall time grows on a busy machine)`);
console.log(`  peak heap:  ${(peakHeap / MB).toFixed(0)} MB (${((peakHeap - heapBefore) / MB).toFixed(0)} MB above the start, which holds the 200 transcripts' ${(files.reduce((sum, file) => sum + file.body.length, 0) / MB).toFixed(0)} MB of base64)`);
console.log(`  digest:     ${size} characters of JSON; ${titles} titles, ${digest.typedLines.length} typed lines, ${digest.rulesFiles.length} rules files`);
