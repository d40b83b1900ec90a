// Each AI tool's transcript reader, redaction included, over generated transcripts of 10 MB and
// 50 MB in the tool's own line shapes: the time of one read (and the processor time it took,
// which a busy shared machine inflates less) and the memory it takes on top of the text (the peak resident size while reading, less the size before, so the figure holds
// the text's parsed lines, turns and redacted copies). Every read runs in a process of its own.
// Target: 50 MB read in under 2 s, with less than 4 times the file's size on top.
//
//   cd page && npx tsx ../bench/transcripts.mjs
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const MB = 1e6;
const TOOLS = ['claude_code', 'codex', 'cursor', 'antigravity'];
const SIZES = [10, 50];

// One read, when started as `transcripts.mjs <tool> <file>`.
if (process.argv.length === 4) {
  const [tool, file] = process.argv.slice(2);
  const { sessionReaders } = await import('../page/src/sources/sessions/readers.ts');
  const text = readFileSync(file, 'utf8');
  const before = process.memoryUsage().rss;
  const start = process.hrtime.bigint();
  const used = process.cpuUsage();
  const read = sessionReaders[tool].parse(text, `/home/ana/.x/brain/c-1/${tool}.jsonl`, Date.now());
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const { user, system } = process.cpuUsage(used);
  const peak = process.resourceUsage().maxRSS * 1024;
  console.log(JSON.stringify({ seconds, processor: (user + system) / 1e6, above: Math.max(0, peak - before), turns: read?.transcript.length ?? 0 }));
  process.exit(0);
}

/** A small deterministic source of variety. */
let seed = 7;
const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
const words = ['build', 'cart', 'the', 'test', 'fails', 'because', 'of', 'a', 'missing', 'await', 'in', 'checkout', 'flow'];
const prose = (n) => Array.from({ length: n }, () => words[Math.floor(next() * words.length)]).join(' ');
const code = (lines) => Array.from({ length: lines }, (_, i) => `  const value${i} = compute(${i}, "${prose(3)}");`).join('\n');
const KEY = 'sk-ant-api03-Ab3dEf6hIj9lMn2pQr5tUv8xYz1bCd4fGh7jKl0n';
const at = (i) => new Date(Date.UTC(2026, 2, 1) + i * 1000).toISOString();

/** One exchange in the tool's shapes: the person, the assistant, a tool call and its output. */
const exchange = {
  claude_code: (i) => [
    { type: 'user', sessionId: 's', cwd: '/w', timestamp: at(i), message: { role: 'user', content: `${prose(40)} ${i % 50 === 0 ? KEY : ''}` } },
    { type: 'assistant', sessionId: 's', timestamp: at(i), message: { role: 'assistant', content: [
      { type: 'text', text: prose(80) }, { type: 'tool_use', id: `t${i}`, name: 'Read', input: { file_path: '/w/src/cart.ts' } },
    ] } },
    { type: 'user', sessionId: 's', timestamp: at(i), message: { role: 'user', content: [{ type: 'tool_result', tool_use_id: `t${i}`, content: code(120) }] } },
  ],
  codex: (i) => [
    { timestamp: at(i), type: 'response_item', payload: { type: 'message', role: 'user', content: [{ type: 'input_text', text: prose(40) }] } },
    { timestamp: at(i), type: 'response_item', payload: { type: 'message', role: 'assistant', content: [{ type: 'output_text', text: prose(80) }] } },
    { timestamp: at(i), type: 'response_item', payload: { type: 'function_call', name: 'shell', arguments: '{"command":["cat","cart.ts"]}' } },
    { timestamp: at(i), type: 'response_item', payload: { type: 'function_call_output', output: code(120) } },
  ],
  cursor: (i) => [
    { role: 'user', message: { content: [{ type: 'text', text: `<user_query>\n${prose(40)}\n</user_query>` }] } },
    { role: 'assistant', message: { content: [{ type: 'text', text: prose(80) }, { type: 'tool_use', name: 'read_file', input: { path: 'cart.ts' } }] } },
    { role: 'user', message: { content: [{ type: 'tool_result', content: code(120) }] } },
  ],
  antigravity: (i) => [
    { type: 'user', timestamp: at(i), content: prose(40) },
    { type: 'assistant', timestamp: at(i), content: prose(80) },
    { type: 'tool_call', timestamp: at(i), name: 'view_file', input: { path: 'cart.ts' } },
    { type: 'tool_result', timestamp: at(i), content: code(120) },
  ],
};
const opening = { codex: [{ timestamp: at(0), type: 'session_meta', payload: { id: 'x-1', cwd: '/w' } }] };

function transcript(tool, megabytes) {
  const lines = (opening[tool] ?? []).map((line) => JSON.stringify(line));
  let size = 0;
  for (let i = 0; size < megabytes * MB; i++) {
    for (const line of exchange[tool](i)) {
      const text = JSON.stringify(line);
      lines.push(text);
      size += text.length + 1;
    }
  }
  return lines.join('\n');
}

const scratch = mkdtempSync(join(tmpdir(), 'qv-bench-transcripts-'));
try {
  console.log('tool          size    time  processor   MB/s   memory above the text');
  for (const megabytes of SIZES) {
    for (const tool of TOOLS) {
      const file = join(scratch, `${tool}-${megabytes}.jsonl`);
      const text = transcript(tool, megabytes);
      writeFileSync(file, text);
      const out = execFileSync(process.execPath, [...process.execArgv, import.meta.filename, tool, file], { encoding: 'utf8' });
      const { seconds, processor, above, turns } = JSON.parse(out.trim().split('\n').at(-1));
      const size = text.length / MB;
      console.log(
        `${tool.padEnd(12)} ${`${megabytes} MB`.padStart(6)} ${`${seconds.toFixed(2)} s`.padStart(8)} ${`${processor.toFixed(2)} s`.padStart(10)}` +
          ` ${(size / seconds).toFixed(1).padStart(6)}` +
          `   ${(above / MB).toFixed(0)} MB (${(above / (size * MB)).toFixed(1)} x the file), ${turns} turns`,
      );
      rmSync(file);
    }
  }
  console.log('target: 50 MB in under 2 s, under 4 x the file above it');
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
