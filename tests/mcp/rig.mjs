// The test rig around quillon-helper's loopback build: an AI tool server made of the real MCP
// SDK (Streamable HTTP) behind a loopback TLS front signed by the build's test CA, the helper
// file and tool key the helper reads, and the SDK's own client starting the helper over stdio.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import path from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import { isInitializeRequest, McpError } from '@modelcontextprotocol/sdk/types.js';

const buildDir = process.env.QV_BUILD_DIR;
if (!buildDir) throw new Error('QV_BUILD_DIR names the build tree with helper/quillon-helper-loopback');
export const helperPath = path.join(buildDir, 'helper', 'quillon-helper-loopback');
export const tlsDir = path.join(buildDir, 'helper', 'test-tls');

export const ACCOUNT = '0123456789abcdef';
export const CORTEL = 'cortel-1';
// A server in a process of its own is given the key by its starter.
export const KEY = process.env.QV_TOOL_KEY ?? 'tool-key-' + randomUUID();
export const KEY_SERVICE = 'com.quillonhq.desktop.tool-key';

export const BIG = 64_000_000;  // the size of a large message, each way (a JSON answer may have 64 MiB)

export const configDir = () => path.join(process.env.HOME, '.config', 'com.quillonhq.desktop');

// The session-start hook's time budget, from the helper's start to its end.
const BUDGET_MS = 2000;
// What the helper's last steps after its deadline (a line on standard error, its exit) and the
// test hearing of the exit may add on a machine busy with other tests: far less than the budget,
// so that a helper that waits once more past its deadline fails.
const ENDING_MS = 250;

/** Fails when a helper took longer than its budget allows; `ms` counts from its start or from a
 * moment after it, when it reached its bus. */
export function assertWithinBudget(ms) {
  assert.ok(ms < BUDGET_MS + ENDING_MS, `${Math.round(ms)} ms`);
}

// helper.json as the app writes it; `text` replaces it whole.
export function writeHelperFile(address, text) {
  mkdirSync(configDir(), { recursive: true });
  const file = {
    version: 1, account: ACCOUNT, cortelId: CORTEL, cortelAddress: address,
    installId: '0123456789abcdef0123456789abcdef', leftOut: [],
  };
  writeFileSync(path.join(configDir(), 'helper.json'), text ?? JSON.stringify(file, null, 2));
}

export function removeHelperFile() {
  rmSync(path.join(configDir(), 'helper.json'), { force: true });
}

// The tool key in the keyring, written by an independent program (secret-tool).
export function storeKey(key, tool = 'claude_code') {
  execFileSync('secret-tool', ['store', '--label', 'test key', 'service', KEY_SERVICE, 'account',
    `${ACCOUNT}:${CORTEL}:${tool}`], { input: key });
}

// One McpServer per session, as the SDK expects; the tools the skills name, plus test tools.
function cortelServer(events) {
  const server = new McpServer({ name: 'cortel', version: '1.0.0' }, { capabilities: { logging: {} } });
  for (const name of ['recall', 'catch_up', 'remember', 'search_sources', 'get_skill', 'start_onboarding']) {
    server.registerTool(name, { description: `the cortel's ${name}` }, async () => ({
      content: [{ type: 'text', text: `${name} answered` }],
    }));
  }
  server.registerTool('slow', { description: 'reports progress until cancelled' }, async (extra) => {
    const token = extra._meta?.progressToken;
    for (let i = 0; i < 100 && !extra.signal.aborted; i++) {
      if (token !== undefined) {
        await extra.sendNotification({ method: 'notifications/progress', params: { progressToken: token, progress: i } });
      }
      await new Promise((r) => setTimeout(r, 50));
    }
    events.cancelled = extra.signal.aborted;
    return { content: [{ type: 'text', text: 'done' }] };
  });
  // An answer of 64 MB of text, for the memory of large answers.
  server.registerTool('big', { description: 'answers at length' }, async () => ({
    content: [{ type: 'text', text: 'y'.repeat(BIG) }],
  }));
  server.registerTool('fail', { description: 'refuses' }, async () => {
    throw new McpError(-32050, 'the cortel refused');
  });
  // Asks the client for its roots the moment it is called, over the message stream (a request
  // the server makes on its own, not as part of this call's answer).
  server.registerTool('ask_roots', { description: 'asks the client for its roots' }, async () => {
    const { roots } = await server.server.listRoots();
    return { content: [{ type: 'text', text: `roots: ${roots.map((r) => r.uri).join(' ')}` }] };
  });
  server.registerPrompt('wrap_up', { description: 'wraps up' }, async () => ({
    messages: [{ role: 'user', content: { type: 'text', text: 'wrap up' } }],
  }));
  return server;
}

// The AI tool server: https on 127.0.0.1, answering as "localhost".
//   /mcp       streamable HTTP, answers as event streams
//   /mcp-json  the same, answers as JSON bodies
//   /mcp-sdk   the same as /mcp, with the bodies of a session's messages read by the SDK itself
//              (and so within its size limit)
//   /hop       a redirect to /mcp (must never be followed)
//   /broken    HTTP 500 with an HTML page
// Options: `unknownSession` 404 (what the transport rules say) or 400 (what some servers answer
// after a restart); `holdStreams`, message streams whose answer never begins; `intercept`, called
// with {message, session, res} for each POST (session: whether its id is known; message: nothing
// on /mcp-sdk), answers it itself when it returns true.
export async function startServer({ cert = 'server', unknownSession = 404, holdStreams = false, intercept } = {}) {
  const sessions = new Map();
  const seen = [];  // every request: {method, path, headers, rpc: the JSON-RPC method}
  const events = { cancelled: false, streams: 0, connections: 0 };
  const idle = new Set();  // TLS connections that have carried no request yet
  const front = https.createServer({
    key: readFileSync(path.join(tlsDir, `${cert}.key`)),
    cert: readFileSync(path.join(tlsDir, `${cert}.pem`)),
  }, async (req, res) => {
    const url = new URL(req.url, 'https://localhost');
    const request = { method: req.method, path: url.pathname, headers: req.headers, resumed: req.socket.isSessionReused() };
    seen.push(request);
    idle.delete(req.socket);
    if (url.pathname === '/hop') {
      res.writeHead(307, { location: `https://localhost:${front.address().port}/mcp` }).end();
      return;
    }
    if (url.pathname === '/broken') {
      res.writeHead(500, { 'content-type': 'text/html' }).end('<html><body>' + 'x'.repeat(800) + '</body></html>');
      return;
    }
    if (req.headers.authorization !== `Bearer ${KEY}`) {
      res.writeHead(401, { 'content-type': 'application/json' }).end('{"error":"bad key"}');
      return;
    }
    const id = req.headers['mcp-session-id'];
    let session = id && sessions.get(id);
    if (req.method === 'GET' && session && holdStreams) return;  // never answered
    let body;
    if (!(session && url.pathname === '/mcp-sdk')) {
      const chunks = [];
      for await (const chunk of req) chunks.push(chunk);
      body = chunks.length ? JSON.parse(Buffer.concat(chunks).toString()) : undefined;
      request.rpc = body?.method;
    }
    if (req.method === 'POST' && intercept?.({ message: body, session: Boolean(session), res })) return;
    if (!session && req.method === 'POST' && isInitializeRequest(body)) {
      const transport = new StreamableHTTPServerTransport({
        sessionIdGenerator: () => randomUUID(),
        enableJsonResponse: url.pathname === '/mcp-json',
        onsessioninitialized: (sid) => sessions.set(sid, session),
      });
      session = { transport, server: cortelServer(events) };
      await session.server.connect(transport);
    }
    if (!session) {
      const [status, message] = unknownSession === 404 || !id
        ? [id ? 404 : 400, 'no session'] : [400, 'Bad Request: No valid session ID provided'];
      res.writeHead(status, { 'content-type': 'application/json' })
        .end(JSON.stringify({ jsonrpc: '2.0', error: { code: -32000, message }, id: null }));
      return;
    }
    if (req.method === 'GET') {
      events.streams++;
      res.on('close', () => events.streams--);
    }
    await session.transport.handleRequest(req, res, body);
  });
  front.on('secureConnection', (socket) => {
    events.connections++;
    idle.add(socket);
    socket.on('close', () => idle.delete(socket));
  });
  await new Promise((r) => front.listen(0, '127.0.0.1', r));
  const port = front.address().port;
  const base = `https://localhost:${port}`;
  // A restart of the service: every session and its streams are gone.
  const restart = async () => {
    const old = [...sessions.values()];
    sessions.clear();
    await Promise.all(old.map((s) => s.transport.close()));
  };
  return {
    url: (p = '/mcp') => base + p,
    seen,
    events,
    sessions,
    // Connections open that have carried no request.
    idleConnections: () => idle.size,
    // Closes those connections, as a server does with connections idle too long; how many.
    dropIdle: () => {
      const dropped = idle.size;
      for (const socket of idle) socket.destroy();
      idle.clear();
      return dropped;
    },
    restart,
    // Sessions forgotten without a word, their message streams left open (as a server behind
    // another that expires sessions may do).
    forget: () => sessions.clear(),
    // The service goes away: connections are refused until it comes back.
    goDown: async () => {
      await restart();
      await new Promise((r) => {
        front.close(() => r());
        front.closeAllConnections();
      });
    },
    // It is back on the same port.
    comeBack: () => new Promise((r) => front.listen(port, '127.0.0.1', r)),
    close: () => new Promise((r) => {
      front.closeAllConnections();
      front.close(() => r());
    }),
  };
}

// The SDK client starting the helper the way an AI tool does. `env` replaces the environment
// the client passes on (the SDK passes only HOME, LOGNAME, PATH, SHELL, TERM and USER when
// none is given).
export function helperTransport({ tool = 'claude_code', env } = {}) {
  const given = env ?? {
    HOME: process.env.HOME, PATH: process.env.PATH, NO_PROXY: 'localhost,127.0.0.1',
    DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS,
  };
  const transport = new StdioClientTransport({ command: helperPath, args: ['mcp', '--tool', tool], env: given, stderr: 'pipe' });
  let stderr = '';
  transport.stderr?.on('data', (d) => { stderr += d; });
  return { transport, stderr: () => stderr };
}

export async function connectedClient(options) {
  const { transport, stderr } = helperTransport(options);
  const client = new Client({ name: 'rig', version: '1.0.0' }, { capabilities: options?.capabilities ?? {} });
  await client.connect(transport);
  return { client, stderr };
}

// The JSON-RPC error the helper answered for a request made through the SDK client.
export async function failure(promise) {
  try {
    await promise;
  } catch (error) {
    return { code: error.code, message: String(error.message) };
  }
  throw new Error('the request succeeded');
}

// The helper over plain pipes, for answers the SDK client cannot take: its reader joins every
// piece of a line to the ones before (quadratic in a line of many MiB) and stops at 10 MiB.
export function rawHelper({ tool = 'claude_code', command = helperPath } = {}) {
  const child = spawn(command, ['mcp', '--tool', tool], {
    stdio: ['pipe', 'pipe', 'ignore'],
    env: { HOME: process.env.HOME, NO_PROXY: 'localhost', DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS },
  });
  const waiting = new Map();  // id → what takes its answer
  let pieces = [];
  child.stdout.on('data', (chunk) => {
    let at = 0;
    for (let end; (end = chunk.indexOf(10, at)) !== -1; at = end + 1) {
      pieces.push(chunk.subarray(at, end));
      const answer = JSON.parse(Buffer.concat(pieces).toString());
      pieces = [];
      waiting.get(answer.id)?.(answer);
      waiting.delete(answer.id);
    }
    if (at < chunk.length) pieces.push(chunk.subarray(at));
  });
  const send = (message) => new Promise((r) => child.stdin.write(JSON.stringify(message) + '\n', r));
  return {
    pid: child.pid,
    send,
    // Sends a request and gives its answer.
    ask: (id, method, params = {}) => new Promise((resolve) => {
      waiting.set(id, resolve);
      send({ jsonrpc: '2.0', id, method, params });
    }),
    // Ends its input and waits for it to exit.
    close: () => new Promise((r) => {
      child.on('exit', r);
      child.stdin.end();
    }),
  };
}

// Resident memory of a process now, and at its peak since the last reset, in bytes.
export const memory = (pid) => {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (name) => Number(new RegExp(`${name}:\\s+(\\d+) kB`).exec(status)[1]) * 1024;
  return { now: kb('VmRSS'), peak: kb('VmHWM') };
};
export const resetPeak = (pid) => writeFileSync(`/proc/${pid}/clear_refs`, '5');

// Waits until `check` holds (polls every 20 ms, at most `ms`).
export async function until(check, ms = 5000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out waiting');
    await new Promise((r) => setTimeout(r, 20));
  }
}

// For the benchmark, which starts other bridges with the same client.
export { Client, StdioClientTransport };
