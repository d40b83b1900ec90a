// Benchmark: quillon-helper against the npm mcp-remote bridge doing the same job, with the same
// MCP SDK client (over stdio) and the same SDK server behind loopback TLS, the server in a process
// of its own. The two bridges take turns (starts one by one, tool calls in rounds), so a change in
// the machine's load falls on both. Prints, per bridge, the median time from start to the
// initialize answer, the time per tool call and the peak resident memory, then the ratios; the
// helper's memory for a 64 MB message each way (how far its peak rose over idle, also as a share
// of the message) and what mcp-remote does with the same message from the tool; the floor for a
// start (a bare curl start with one TLS request) and the load average, which the figures depend on.
//   make build && tests/support/with-keyring env QV_BUILD_DIR=build/release node bench/helper_bench.mjs
// BENCH_STARTS, BENCH_CALLS (per bridge) and BENCH_HELPER (another helper program) change the defaults.
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

import {
  BIG, Client, helperPath, KEY, memory, rawHelper, resetPeak, StdioClientTransport, storeKey, tlsDir, writeHelperFile,
} from '../tests/mcp/rig.mjs';

const starts = Number(process.env.BENCH_STARTS ?? 9);
const calls = Number(process.env.BENCH_CALLS ?? 1000);
const rounds = 10;
const helper = process.env.BENCH_HELPER ?? helperPath;
const here = path.dirname(fileURLToPath(import.meta.url));
const mcpRemote = path.join(here, '..', 'tests', 'mcp', 'node_modules', 'mcp-remote', 'dist', 'proxy.js');

const serving = spawn(process.execPath, [path.join(here, 'helper_server.mjs')], {
  env: { ...process.env, QV_TOOL_KEY: KEY }, stdio: ['pipe', 'pipe', 'inherit'],
});
const [base] = await once(createInterface({ input: serving.stdout }), 'line');
const url = `${base}/mcp`;
storeKey(KEY);
writeHelperFile(url);

const common = { HOME: process.env.HOME, PATH: process.env.PATH, NO_PROXY: 'localhost,127.0.0.1',
  DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS };
const bridges = {
  'quillon-helper': { command: helper, args: ['mcp', '--tool', 'claude_code'], env: common },
  'mcp-remote': {
    command: process.execPath,
    args: [mcpRemote, url, '--header', `Authorization:Bearer ${KEY}`, '--transport', 'http-only', '--silent'],
    env: { ...common, NODE_EXTRA_CA_CERTS: path.join(tlsDir, 'ca.pem') },
  },
};
const names = Object.keys(bridges);
const MiB = 2 ** 20;
const since = (begun) => Number(process.hrtime.bigint() - begun) / 1e6;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function start(name) {
  const transport = new StdioClientTransport({ ...bridges[name], stderr: 'ignore' });
  const client = new Client({ name: 'bench', version: '1.0.0' });
  const begun = process.hrtime.bigint();
  await client.connect(transport);
  return { client, transport, ms: since(begun) };
}

const results = Object.fromEntries(names.map((name) => [name, { starts: [], callsMs: 0 }]));
for (let i = 0; i < starts; i++) {
  for (const name of names) {
    const { client, ms } = await start(name);
    results[name].starts.push(ms);
    await client.close();
  }
}
const open = Object.fromEntries(await Promise.all(names.map(async (name) => [name, await start(name)])));
for (let round = 0; round < rounds; round++) {
  for (const name of names) {
    const { client } = open[name];
    const begun = process.hrtime.bigint();
    for (let i = 0; i < calls / rounds; i++) await client.callTool({ name: 'recall', arguments: {} });
    results[name].callsMs += since(begun);
  }
}
for (const name of names) {
  const { client, transport } = open[name];
  results[name].rss = memory(transport.pid).peak / MiB;
  await client.close();
  const { starts: ms, callsMs, rss } = results[name];
  console.log(`${name}: start to initialize answer ${median(ms).toFixed(1)} ms (median of ${starts}), ` +
    `${calls} tool calls ${callsMs.toFixed(0)} ms (${(callsMs / calls).toFixed(2)} ms each), peak RSS ${rss.toFixed(1)} MiB`);
}
const [a, b] = names.map((name) => results[name]);
console.log(`ratio (mcp-remote / quillon-helper): start ${(median(b.starts) / median(a.starts)).toFixed(1)}x, ` +
  `tool calls ${(b.callsMs / a.callsMs).toFixed(2)}x, peak RSS ${(b.rss / a.rss).toFixed(1)}x`);

// A 64 MB message each way, each through a helper of its own: the rise of its peak over idle.
const ways = [
  { way: 'tool to server', path: '/mcp-json', call: { name: 'remember', arguments: { text: 'x'.repeat(BIG) } } },
  { way: 'server to tool, JSON', path: '/mcp-json', call: { name: 'big', arguments: {} } },
  { way: 'server to tool, event stream', path: '/mcp', call: { name: 'big', arguments: {} } },
];
for (const { way, path: where, call } of ways) {
  writeHelperFile(`${base}${where}`);
  const raw = rawHelper({ command: helper });
  await raw.ask(0, 'initialize', { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'bench', version: '1' } });
  await raw.send({ jsonrpc: '2.0', method: 'notifications/initialized' });
  await raw.ask(1, 'tools/call', { name: 'recall', arguments: {} });
  const idle = memory(raw.pid).now;
  resetPeak(raw.pid);
  const begun = process.hrtime.bigint();
  const answer = await raw.ask(2, 'tools/call', call);
  const ms = since(begun);
  const rise = memory(raw.pid).peak - idle;
  console.log(`quillon-helper, a 64 MB message ${way}: ${answer.result ? 'answered' : 'failed'} in ${ms.toFixed(0)} ms, ` +
    `peak ${(rise / MiB).toFixed(1)} MiB above idle (${(idle / MiB).toFixed(1)} MiB), ${(rise / BIG).toFixed(2)}x the message`);
  await raw.close();
}
// The same message through mcp-remote: its stdio reader drops a line over its limit and says so on
// its error output (which --silent would hide), and the call is never answered, so what it says
// ends the wait.
{
  const { args, ...rest } = bridges['mcp-remote'];
  const transport = new StdioClientTransport({ ...rest, args: args.filter((arg) => arg !== '--silent'), stderr: 'pipe' });
  const refused = new Promise((resolve) => {
    let said = '';
    transport.stderr.on('data', (data) => {
      said += data;
      const limit = /ReadBuffer exceeded maximum size of (\d+) bytes/.exec(said);
      if (limit) resolve(`refused: it takes lines of at most ${(Number(limit[1]) / MiB).toFixed(0)} MiB from the tool`);
    });
  });
  const client = new Client({ name: 'bench', version: '1.0.0' });
  await client.connect(transport);
  const begun = process.hrtime.bigint();
  const outcome = await Promise.race([
    client.callTool(ways[0].call).then(() => 'answered', (error) => `failed: ${error.message}`),
    refused,
  ]);
  console.log(`mcp-remote, a 64 MB message tool to server: ${outcome} (after ${since(begun).toFixed(0)} ms); not measured`);
  await client.close();
}

// The floor: curl started afresh, one TLS request with the initialize message.
const curlMs = [];
for (let i = 0; i < starts; i++) {
  const begun = process.hrtime.bigint();
  await new Promise((done) => execFile('curl', ['-s', '-o', '/dev/null', '--cacert', path.join(tlsDir, 'ca.pem'), '-H', `authorization: Bearer ${KEY}`,
    '-H', 'content-type: application/json', '-H', 'accept: application/json, text/event-stream', '--data',
    '{"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"curl","version":"1"}}}',
    url], { env: common }, done));
  curlMs.push(since(begun));
}
console.log(`curl (start and one TLS request): ${median(curlMs).toFixed(1)} ms (median of ${starts})`);
console.log(`load average: ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
serving.stdin.end();
await once(serving, 'exit');
