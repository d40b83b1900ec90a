// quillon-helper between the real MCP SDK client (over stdio) and the real SDK server (Streamable
// HTTP behind loopback TLS): what an AI tool sees through the bridge.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { ListRootsRequestSchema, ToolListChangedNotificationSchema } from '@modelcontextprotocol/sdk/types.js';

import {
  connectedClient, failure, helperPath, removeHelperFile, helperTransport, KEY, startServer, storeKey, tlsDir, until,
  writeHelperFile,
} from './rig.mjs';

async function connectFailure(options) {
  const { transport, stderr } = helperTransport(options);
  const client = new Client({ name: 'rig', version: '1.0.0' });
  const error = await failure(client.connect(transport));
  await client.close();
  return { ...error, stderr: stderr() };
}

describe('the bridge with a signed-in computer', () => {
  let server;
  before(async () => {
    server = await startServer();
    storeKey(KEY);
  });
  after(() => server.close());

  test('initialize, tools/list and a tool call answered as an event stream', async () => {
    writeHelperFile(server.url('/mcp'));
    const { client } = await connectedClient();
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name).slice(0, 6),
      ['recall', 'catch_up', 'remember', 'search_sources', 'get_skill', 'start_onboarding']);
    const answer = await client.callTool({ name: 'recall', arguments: {} });
    assert.equal(answer.content[0].text, 'recall answered');
    const prompt = await client.getPrompt({ name: 'wrap_up' });
    assert.equal(prompt.messages[0].content.text, 'wrap up');
    await client.close();

    const posts = server.seen.filter((r) => r.method === 'POST' && r.path === '/mcp');
    assert.equal(posts[0].headers['mcp-session-id'], undefined, 'initialize never carries a session id');
    assert.ok(posts.at(-1).headers['mcp-session-id'], 'later messages carry the session id');
    assert.equal(posts.at(-1).headers['mcp-protocol-version'], '2025-11-25');
    assert.equal(posts.at(-1).headers['user-agent'], 'quillon-helper/1.4.0');
  });

  test('a tool call answered as JSON', async () => {
    writeHelperFile(server.url('/mcp-json'));
    const { client } = await connectedClient();
    const answer = await client.callTool({ name: 'remember', arguments: {} });
    assert.equal(answer.content[0].text, 'remember answered');
    await client.close();
  });

  test('a message the server sends on its own arrives over the message stream', async () => {
    writeHelperFile(server.url('/mcp'));
    const { client } = await connectedClient();
    let heard = 0;
    client.setNotificationHandler(ToolListChangedNotificationSchema, () => { heard++; });
    await until(() => server.events.streams > 0);
    for (const { server: s } of server.sessions.values()) s.sendToolListChanged();
    await until(() => heard > 0);
    await client.close();
  });

  test('a second "initialized" from the tool opens no second message stream', async () => {
    writeHelperFile(server.url('/mcp'));
    const { client, stderr } = await connectedClient();
    await until(() => server.events.streams > 0);
    const posts = () => server.seen.filter((r) => r.method === 'POST').length;
    const before = posts();
    await client.notification({ method: 'notifications/initialized' });
    await until(() => posts() > before);
    await new Promise((r) => setTimeout(r, 300));
    await client.close();
    const gets = server.seen.filter((r) => r.method === 'GET');
    assert.equal(new Set(gets.map((r) => r.headers['mcp-session-id'])).size, gets.length, 'one stream per session');
    assert.doesNotMatch(stderr(), /message stream answered/);
  });

  test('a cancelled call stops the server’s work and its stream', async () => {
    writeHelperFile(server.url('/mcp'));
    const { client } = await connectedClient();
    const abort = new AbortController();
    let progress = 0;
    const call = client.callTool({ name: 'slow', arguments: {} }, undefined, {
      signal: abort.signal,
      onprogress: () => { if (++progress === 2) abort.abort('enough'); },
    });
    await assert.rejects(call);
    server.events.cancelled = false;
    await until(() => server.events.cancelled);
    await client.close();
  });

  test('a JSON-RPC error of the server reaches the tool unchanged', async () => {
    writeHelperFile(server.url('/mcp-json'));
    const { client } = await connectedClient();
    const answer = await client.callTool({ name: 'fail', arguments: {} });
    // The SDK server turns a failing tool into an error result; the bridge relays it as it is.
    assert.equal(answer.isError, true);
    assert.match(answer.content[0].text, /the cortel refused/);
    const error = await failure(client.request({ method: 'resources/read', params: { uri: 'cortel://none' } },
      (await import('@modelcontextprotocol/sdk/types.js')).ReadResourceResultSchema));
    assert.equal(error.code, -32601);
    await client.close();
  });

  test('a server answering HTTP 500 with a page gives the status and the start of the page', async () => {
    writeHelperFile(server.url('/broken'));
    const error = await connectFailure();
    assert.equal(error.code, -32002);
    assert.match(error.message, /Quillon's AI tool server answered HTTP 500: <html><body>x{488}$/);
  });

  test('a redirect is refused, never followed', async () => {
    writeHelperFile(server.url('/hop'));
    const before = server.seen.length;
    const error = await connectFailure();
    assert.equal(error.code, -32002);
    assert.match(error.message, /answered HTTP 307/);
    assert.deepEqual(server.seen.slice(before).map((r) => r.path), ['/hop']);
  });

  test('a request the server sends the moment a tool call arrives reaches the tool and is answered', async () => {
    writeHelperFile(server.url('/mcp'));
    // Each run races the message stream's opening against the call that makes the server ask.
    for (let run = 0; run < 10; run++) {
      const { client } = await connectedClient({ capabilities: { roots: {} } });
      client.setRequestHandler(ListRootsRequestSchema, async () => ({ roots: [{ uri: 'file:///work', name: 'work' }] }));
      const answer = await client.callTool({ name: 'ask_roots', arguments: {} });
      assert.equal(answer.content[0].text, 'roots: file:///work');
      await client.close();
    }
  });

  test('after a server restart lost the session, the next call starts a new one and succeeds', async () => {
    writeHelperFile(server.url('/mcp'));
    const { client } = await connectedClient({ capabilities: { roots: {} } });
    client.setRequestHandler(ListRootsRequestSchema, async () => ({ roots: [{ uri: 'file:///again', name: 'again' }] }));
    assert.equal((await client.callTool({ name: 'recall', arguments: {} })).content[0].text, 'recall answered');
    const lost = [...server.sessions.keys()];
    await server.restart();
    assert.equal((await client.callTool({ name: 'recall', arguments: {} })).content[0].text, 'recall answered');
    const now = [...server.sessions.keys()];
    assert.equal(now.length, 1);
    assert.ok(!lost.includes(now[0]));
    // The new session has its message stream: a request of the server's own reaches the tool.
    assert.equal((await client.callTool({ name: 'ask_roots', arguments: {} })).content[0].text, 'roots: file:///again');
    await client.close();
  });

  test('every tool call has a connection of its own, and the key is read for each of them', async () => {
    writeHelperFile(server.url('/mcp'));
    const { client } = await connectedClient();
    const opened = server.events.connections;
    for (let i = 0; i < 20; i++) await client.callTool({ name: 'recall', arguments: {} });
    // The session's own stream and notification may still be opening as well.
    const more = server.events.connections - opened;
    assert.ok(more >= 20, `${more} new connections for 20 calls`);
    storeKey('another key');
    assert.equal((await failure(client.callTool({ name: 'recall', arguments: {} }))).code, -32001);
    storeKey(KEY);
    assert.equal((await client.callTool({ name: 'recall', arguments: {} })).content[0].text, 'recall answered');
    await client.close();
  });

  test('a connection opened ahead carries one call; one the server closed is never used; one left unused is closed', async () => {
    writeHelperFile(server.url('/mcp'));
    const { client } = await connectedClient();
    const recall = () => client.callTool({ name: 'recall', arguments: {} });
    try {
      assert.equal((await recall()).content[0].text, 'recall answered');
      // The next call's connection is opened as an answer begins; the server drops it unused.
      await until(() => server.idleConnections() > 0);
      assert.ok(server.dropIdle() > 0);
      const before = server.seen.length;
      assert.equal((await recall()).content[0].text, 'recall answered');
      assert.equal(server.seen.length - before, 1, 'the call was sent once');
      // A large message goes out over a connection opened ahead as well.
      const text = 'x'.repeat(5_000_000);
      assert.equal((await client.callTool({ name: 'remember', arguments: { text } })).content[0].text, 'remember answered');
      // Left unused, the connection opened ahead is closed by the helper.
      await until(() => server.idleConnections() === 0, 30_000);
      assert.equal((await recall()).content[0].text, 'recall answered');
    } finally {
      await client.close();
    }
  });

  test('a wrong key is answered as signed out', async () => {
    storeKey('another key');
    writeHelperFile(server.url('/mcp'));
    const error = await connectFailure();
    storeKey(KEY);
    assert.equal(error.code, -32001);
    assert.match(error.message, /Quillon is signed out on this computer. Open Quillon to sign in./);
  });
});

describe('the bridge when something is wrong', () => {
  test('no helper file, no key or an empty key: signed out', async () => {
    const server = await startServer();
    const cases = [
      { tool: 'codex', prepare: () => { removeHelperFile(); storeKey(KEY, 'codex'); } },
      { tool: 'cursor', prepare: () => writeHelperFile(server.url()) },
      { tool: 'codex', prepare: () => storeKey('', 'codex') },
    ];
    for (const { tool, prepare } of cases) {
      prepare();
      const error = await connectFailure({ tool });
      assert.equal(error.code, -32001);
      assert.match(error.message, /Quillon is signed out on this computer. Open Quillon to sign in./);
    }
    await server.close();
  });

  test('a damaged helper file is named in the answer', async () => {
    writeHelperFile('', '{"version":1}');
    const error = await connectFailure();
    assert.equal(error.code, -32001);
    assert.match(error.message, /Quillon's helper file .*helper.json isn't valid: missing field `account`. Open Quillon to fix it./);
  });

  test('a server that went away cannot be reached', async () => {
    const server = await startServer();
    storeKey(KEY);
    writeHelperFile(server.url());
    const { client } = await connectedClient();
    await server.close();
    const error = await failure(client.listTools());
    assert.equal(error.code, -32003);
    assert.match(error.message, /Quillon can't reach localhost: /);
    await client.close();
  });

  test('a certificate from outside the built-in roots is refused, whatever the environment says', async () => {
    const server = await startServer({ cert: 'stranger' });
    storeKey(KEY);
    writeHelperFile(server.url());
    const stranger = `${tlsDir}/stranger.pem`;
    const env = {
      HOME: process.env.HOME, DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS,
      NO_PROXY: 'localhost', SSL_CERT_FILE: stranger, CURL_CA_BUNDLE: stranger, SSL_CERT_DIR: tlsDir,
    };
    const error = await connectFailure({ env });
    assert.equal(error.code, -32003);
    assert.match(error.message, /Quillon can't reach localhost: .*certificate/i);
    assert.equal(server.seen.length, 0, 'nothing reached the server');
    await server.close();
  });

  const userBus = `/run/user/${process.getuid()}/bus`;
  test('with the stripped environment an AI tool may give, the user’s bus is looked for, not a new one',
    { skip: existsSync(userBus) && `${userBus} exists here` }, async () => {
    const server = await startServer();
    writeHelperFile(server.url());
    // No session-bus address: the helper asks /run/user/<uid>/bus, which this test machine's
    // private keyring is not on, so the keyring cannot be opened (and nothing hangs).
    const error = await connectFailure({ env: { HOME: process.env.HOME, PATH: process.env.PATH, NO_PROXY: 'localhost' } });
    assert.equal(error.code, -32001);
    assert.match(error.message, /^MCP error -32001: Quillon's helper can't open the system keychain: .*\. Open Quillon to fix it\.$/);
    await server.close();
  });

  test('a message over 256 MiB is refused, answered by its id, and the bridge goes on', async () => {
    removeHelperFile();
    const child = spawn(helperPath, ['mcp', '--tool', 'cursor'], { stdio: ['pipe', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    const piece = Buffer.alloc(16 * 1024 * 1024, 'x');
    // The id comes after the text, far past what the helper keeps of the line.
    child.stdin.write('{"jsonrpc":"2.0","method":"tools/call","params":{"name":"remember","arguments":{"text":"');
    for (let i = 0; i < 17; i++) {
      if (!child.stdin.write(piece)) await new Promise((r) => child.stdin.once('drain', r));
    }
    child.stdin.end('"}},"id":"big"}\n{"jsonrpc":"2.0","id":2,"method":"tools/list"}\n');
    const code = await new Promise((r) => child.on('exit', r));
    assert.equal(code, 0);
    const lines = out.trim().split('\n').map((l) => JSON.parse(l));
    assert.deepEqual(lines.map((l) => [l.id, l.error.code]), [['big', -32600], [2, -32001]]);
    assert.match(lines[0].error.message, /larger than 256 MiB/);
  });

  test('the bridge ends with exit code 0 when the tool closes its input', async () => {
    removeHelperFile();
    const child = spawn(helperPath, ['mcp', '--tool', 'cursor'], { stdio: ['pipe', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stdin.end('\n  \r\n{"jsonrpc":"2.0","id":7,"method":"tools/list"}\n[oops\n');
    const code = await new Promise((r) => child.on('exit', r));
    assert.equal(code, 0);
    const lines = out.trim().split('\n').map((l) => JSON.parse(l)).sort((a, b) => String(a.id).localeCompare(String(b.id)));
    assert.deepEqual(lines.map((l) => [l.id, l.error.code]), [[7, -32001], [null, -32700]]);
  });
});
