// Benchmark: quillon-helper against the npm mcp-remote bridge doing the same job, with the same
// MCP SDK client (over stdio) and the same SDK server behind loopback TLS. Prints, for each
// bridge, the time from start to the initialize answer (median of several starts), the time of
// 1,000 sequential tool calls, the bridge's peak resident memory, the peak after one 64 MB
// message, and the ratios; then the floor for a start (a bare curl start with one TLS request)
// and the load average, which the figures depend on.
//   make build && tests/support/with-keyring env QV_BUILD_DIR=build/release node bench/helper_bench.mjs
import { execFile } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import {
  Client, helperPath, KEY, startServer, StdioClientTransport, storeKey, tlsDir, writeHelperFile,
} from '../tests/mcp/rig.mjs';

const starts = Number(process.env.BENCH_STARTS ?? 7);
const calls = Number(process.env.BENCH_CALLS ?? 1000);
const here = path.dirname(fileURLToPath(import.meta.url));
const mcpRemote = path.join(here, '..', 'tests', 'mcp', 'node_modules', 'mcp-remote', 'dist', 'proxy.js');

const server = await startServer();
const url = server.url('/mcp');
storeKey(KEY);
writeHelperFile(url);

const common = { HOME: process.env.HOME, PATH: process.env.PATH, NO_PROXY: 'localhost,127.0.0.1',
  DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS };
const bridges = {
  'quillon-helper': () => ({ command: helperPath, args: ['mcp', '--tool', 'claude_code'], env: common }),
  'mcp-remote': () => ({
    command: process.execPath,
    args: [mcpRemote, url, '--header', `Authorization:Bearer ${KEY}`, '--transport', 'http-only', '--silent'],
    env: { ...common, NODE_EXTRA_CA_CERTS: path.join(tlsDir, 'ca.pem') },
  }),
};

function peakRss(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]) / 1024;
}

async function start(make) {
  const transport = new StdioClientTransport({ ...make(), stderr: 'ignore' });
  const client = new Client({ name: 'bench', version: '1.0.0' });
  const begun = process.hrtime.bigint();
  await client.connect(transport);
  const ms = Number(process.hrtime.bigint() - begun) / 1e6;
  return { client, transport, ms };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = {};
for (const [name, make] of Object.entries(bridges)) {
  const startMs = [];
  for (let i = 0; i < starts; i++) {
    const { client, ms } = await start(make);
    startMs.push(ms);
    await client.close();
  }
  const { client, transport } = await start(make);
  const begun = process.hrtime.bigint();
  for (let i = 0; i < calls; i++) await client.callTool({ name: 'recall', arguments: {} });
  const callsMs = Number(process.hrtime.bigint() - begun) / 1e6;
  const rss = peakRss(transport.pid);
  let bigRss = NaN;
  try {
    await client.callTool({ name: 'remember', arguments: { text: 'x'.repeat(64 * 1000 * 1000) } }, undefined, { timeout: 120_000 });
    bigRss = peakRss(transport.pid);
  } catch (error) {
    console.log(`${name}: the 64 MB message failed: ${error.message}`);
  }
  // A bridge still busy with the large message may never confirm its close.
  await Promise.race([client.close(), new Promise((r) => setTimeout(r, 2000))]);
  try { process.kill(transport.pid); } catch {}
  results[name] = { startMs: median(startMs), callsMs, rss, bigRss };
  console.log(`${name}: start to initialize answer ${median(startMs).toFixed(1)} ms (median of ${starts}), ` +
    `${calls} tool calls ${callsMs.toFixed(0)} ms (${(callsMs / calls).toFixed(2)} ms each), peak RSS ${rss.toFixed(1)} MiB, ` +
    `after a 64 MB message ${bigRss.toFixed(1)} MiB`);
}

// The floor: curl started afresh, one TLS request with the initialize message.
const curlMs = [];
for (let i = 0; i < starts; i++) {
  const begun = process.hrtime.bigint();
  // Not spawnSync: the server answering it runs in this process.
  await new Promise((done) => execFile('curl', ['-s', '-o', '/dev/null', '--cacert', path.join(tlsDir, 'ca.pem'), '-H', `authorization: Bearer ${KEY}`,
    '-H', 'content-type: application/json', '-H', 'accept: application/json, text/event-stream', '--data',
    '{"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"curl","version":"1"}}}',
    url], { env: common }, done));
  curlMs.push(Number(process.hrtime.bigint() - begun) / 1e6);
}
console.log(`curl (start and one TLS request): ${median(curlMs).toFixed(1)} ms (median of ${starts})`);
const a = results['quillon-helper'];
const b = results['mcp-remote'];
console.log(`ratio (mcp-remote / quillon-helper): start ${(b.startMs / a.startMs).toFixed(1)}x, ` +
  `tool calls ${(b.callsMs / a.callsMs).toFixed(2)}x, peak RSS ${(b.rss / a.rss).toFixed(1)}x`);
console.log(`load average: ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
await server.close();
