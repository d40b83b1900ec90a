// Benchmark: quillon-helper's session hooks as an AI tool runs them (a new process per session,
// the hook input on standard input). Session start asks a loopback AI tool server for the
// project's context; session end writes a mark. Prints the median and worst wall time and the
// peak resident memory of each, against the 2 s a session start may take.
//   make native && tests/support/with-keyring env QV_BUILD_DIR=build/release node bench/helper_hooks.mjs
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';

import { helperPath, KEY, storeKey, tlsDir, writeHelperFile } from '../tests/mcp/rig.mjs';

const runs = Number(process.env.BENCH_RUNS ?? 100);

const front = https.createServer({
  key: readFileSync(path.join(tlsDir, 'server.key')), cert: readFileSync(path.join(tlsDir, 'server.pem')),
}, (req, res) => {
  req.resume();
  req.on('end', () => res.writeHead(200, { 'content-type': 'application/json' })
    .end('{"jsonrpc":"2.0","id":1,"result":{"contents":[{"uri":"cortel://context/x","text":"the project context"}]}}'));
});
await new Promise((r) => front.listen(0, '127.0.0.1', r));
writeHelperFile(`https://localhost:${front.address().port}/mcp`);
storeKey(KEY);

// One hook run under GNU time, which reports the peak resident memory (kB) on its last line.
// The "start only" run sets the reading switch, with which the helper leaves right after start.
function once(event, extra = {}) {
  const child = spawn('/usr/bin/time', ['-f', '%M', helperPath, 'hook', 'claude_code', event], {
    env: { HOME: process.env.HOME, PATH: process.env.PATH, NO_PROXY: 'localhost,127.0.0.1',
      DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS, ...extra },
    cwd: os.tmpdir(),
  });
  let err = '';
  let out = '';
  child.stderr.on('data', (d) => { err += d; });
  child.stdout.on('data', (d) => { out += d; });
  const begun = process.hrtime.bigint();
  child.stdin.end(JSON.stringify({ session_id: 'bench', cwd: os.tmpdir(), hook_event_name: event }));
  return new Promise((resolve) => child.on('close', () => {
    const ms = Number(process.hrtime.bigint() - begun) / 1e6;
    const lines = err.trim().split('\n');
    resolve({ ms, kb: Number(lines.at(-1)), said: lines.slice(0, -1).join('\n'), out });
  }));
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const kinds = [['process start only', 'session-start', { QUILLON_READING: '1' }],
  ['session-start', 'session-start', {}], ['session-end', 'session-end', {}]];
for (const [event, word, extra] of kinds) {
  const results = [];
  for (let i = 0; i < runs; i++) results.push(await once(word, extra));
  const said = results.find((r) => r.said);
  if (said) console.log(`${event} said: ${said.said}`);
  if (event === 'session-start' && results.some((r) => r.out !== 'the project context')) console.log(`${event}: some runs printed no context`);
  const ms = sorted(results.map((r) => r.ms));
  const kb = sorted(results.map((r) => r.kb));
  console.log(`${event}: ${runs} runs, median ${ms[Math.floor(runs / 2)].toFixed(1)} ms, worst ${ms.at(-1).toFixed(1)} ms, ` +
    `peak RSS ${(kb.at(-1) / 1024).toFixed(1)} MiB`);
}
console.log(`load average: ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
front.closeAllConnections();
front.close();
