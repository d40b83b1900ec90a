// Benchmark: quillon-helper against the npm mcp-remote bridge doing the same job, with the same
// MCP SDK client (over stdio) and the same SDK server behind loopback TLS. Prints, for each
// bridge, the time from start to the initialize answer (median of several starts), the time of
// 1,000 sequential tool calls, the bridge's peak resident memory, and the ratios.
//   make build && tests/support/with-keyring env QV_BUILD_DIR=build/release node bench/helper_bench.mjs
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
  await client.close();
  results[name] = { startMs: median(startMs), callsMs, rss };
  console.log(`${name}: start to initialize answer ${median(startMs).toFixed(1)} ms (median of ${starts}), ` +
    `${calls} tool calls ${callsMs.toFixed(0)} ms (${(callsMs / calls).toFixed(2)} ms each), peak RSS ${rss.toFixed(1)} MiB`);
}
const a = results['quillon-helper'];
const b = results['mcp-remote'];
console.log(`ratio (mcp-remote / quillon-helper): start ${(b.startMs / a.startMs).toFixed(1)}x, ` +
  `tool calls ${(b.callsMs / a.callsMs).toFixed(2)}x, peak RSS ${(b.rss / a.rss).toFixed(1)}x`);
await server.close();
