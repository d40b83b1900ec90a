// quillon-helper between the real MCP SDK client and a server of the test's own that misbehaves:
// answers that look like a lost session and are not, a session lost while the server is down,
// the other status some servers answer for a lost session, a message stream that never opens, an
// error the server could not tie to a request, and messages of 64 MB each way.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { ListRootsRequestSchema } from '@modelcontextprotocol/sdk/types.js';

import {
  BIG, connectedClient, failure, KEY, memory, rawHelper, resetPeak, startServer, storeKey, until, writeHelperFile,
} from './rig.mjs';

const posted = (server, method) => server.seen.filter((r) => r.rpc === method).length;
const recall = (client, timeout = 10_000) => client.callTool({ name: 'recall', arguments: {} }, undefined, { timeout });

describe('the bridge when the server misbehaves', () => {
  before(() => storeKey(KEY));

  test('a 404 that answers the request is relayed: one session, one stream, one post each', async () => {
    const server = await startServer({
      intercept: ({ message, res }) => {
        if (message?.method !== 'resources/read') return false;
        res.writeHead(404, { 'content-type': 'application/json' })
          .end(JSON.stringify({ jsonrpc: '2.0', id: message.id, error: { code: -32002, message: 'Resource not found' } }));
        return true;
      },
    });
    writeHelperFile(server.url('/mcp'));
    const { client } = await connectedClient();
    await until(() => server.events.streams === 1);
    for (let i = 0; i < 3; i++) {
      const error = await failure(client.readResource({ uri: 'cortel://none' }, { timeout: 10_000 }));
      assert.deepEqual(error, { code: -32002, message: 'MCP error -32002: Resource not found' });
    }
    assert.equal(server.sessions.size, 1);
    assert.equal(server.events.streams, 1);
    assert.equal(posted(server, 'resources/read'), 3);
    assert.equal(posted(server, 'initialize'), 1);
    await client.close();
    await server.close();
  });

  test('while the server is down for 10 s every call fails at once, and the first call after it succeeds', async () => {
    let startingUp = false;
    let burst = null;  // while set, 404s held until the whole burst of calls has arrived
    const server = await startServer({
      intercept: ({ message, session, res }) => {
        if (startingUp && message?.method === 'initialize') {
          res.writeHead(503, { 'content-type': 'text/plain' }).end('starting up');
          return true;
        }
        if (session || !burst || message?.method !== 'tools/call') return false;
        burst.push(res);
        if (burst.length === 3) for (const held of burst) held.writeHead(404).end();
        return true;
      },
    });
    writeHelperFile(server.url('/mcp'));
    const { client } = await connectedClient({ capabilities: { roots: {} } });
    client.setRequestHandler(ListRootsRequestSchema, async () => ({ roots: [{ uri: 'file:///back', name: 'back' }] }));
    assert.equal((await recall(client)).content[0].text, 'recall answered');
    const back = Date.now() + 10_000;

    await server.goDown();
    const refused = await failure(recall(client));
    assert.equal(refused.code, -32003);
    assert.match(refused.message, /Quillon can't reach localhost: /);

    // Up again but not yet able to make sessions: the lost session is found, and every call
    // tries a new one once and says why it failed; a burst of calls shares one try.
    startingUp = true;
    await server.comeBack();
    burst = [];
    const initializes = posted(server, 'initialize');
    const tries = await Promise.all([1, 2, 3].map(() => failure(recall(client))));
    for (const error of tries) {
      assert.equal(error.code, -32002);
      assert.match(error.message, /answered HTTP 503: starting up/);
    }
    assert.equal(posted(server, 'initialize') - initializes, 1);
    burst = null;
    for (let i = 1; i <= 2; i++) {
      assert.equal((await failure(recall(client))).code, -32002);
      assert.equal(posted(server, 'initialize') - initializes, 1 + i);
    }

    await sleep(Math.max(0, back - Date.now()));
    startingUp = false;
    assert.equal((await recall(client)).content[0].text, 'recall answered');
    assert.equal(server.sessions.size, 1);
    // The new session has its message stream: a request of the server's own reaches the tool.
    assert.equal((await client.callTool({ name: 'ask_roots', arguments: {} })).content[0].text, 'roots: file:///back');
    await client.close();
    await server.close();
  });

  test('a 400 that says the session is not valid starts a new one, and the old stream is closed', async () => {
    const server = await startServer({ unknownSession: 400 });
    writeHelperFile(server.url('/mcp'));
    const { client } = await connectedClient();
    assert.equal((await recall(client)).content[0].text, 'recall answered');
    await until(() => server.events.streams === 1);
    server.forget();
    assert.equal((await recall(client)).content[0].text, 'recall answered');
    assert.equal(posted(server, 'initialize'), 2);
    assert.equal(server.sessions.size, 1);
    await until(() => server.events.streams === 1);
    await client.close();
    await server.close();
  });

  test('a message stream whose answer never begins is waited for once: later calls are fast', async () => {
    const server = await startServer({ holdStreams: true });
    writeHelperFile(server.url('/mcp'));
    const { client } = await connectedClient();
    assert.equal((await recall(client)).content[0].text, 'recall answered');
    const begun = Date.now();
    for (let i = 0; i < 5; i++) assert.equal((await recall(client)).content[0].text, 'recall answered');
    const took = Date.now() - begun;
    assert.ok(took < 5000, `five calls took ${took} ms (a wait for the stream on each would be 10 s)`);
    await client.close();
    await server.close();
  });

  test('an error the server sends with id null answers the request it refused', async () => {
    const server = await startServer();
    writeHelperFile(server.url('/mcp-sdk'));  // the SDK reads the body, within its own 4 MiB limit
    const { client } = await connectedClient();
    const text = 'x'.repeat(5_000_000);
    const error = await failure(client.callTool({ name: 'remember', arguments: { text } }, undefined, { timeout: 30_000 }));
    assert.equal(error.code, -32000);
    assert.match(error.message, /Payload Too Large/);
    assert.equal((await recall(client)).content[0].text, 'recall answered');
    await client.close();
    await server.close();
  });

  const sanitized = process.env.QV_SANITIZED === '1' && 'the sanitizers’ allocator copies blocks as they grow';
  test('a 64 MB message, either way, raises the helper’s memory by little more than its size', { skip: sanitized }, async () => {
    const server = await startServer();
    const cases = [
      { way: 'to the server', path: '/mcp-json', call: { name: 'remember', arguments: { text: 'x'.repeat(BIG) } } },
      { way: 'from the server as JSON', path: '/mcp-json', call: { name: 'big', arguments: {} } },
      { way: 'from the server as an event', path: '/mcp', call: { name: 'big', arguments: {} } },
    ];
    for (const { way, path, call } of cases) {
      writeHelperFile(server.url(path));
      const helper = rawHelper();
      await helper.ask(0, 'initialize', { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'rig', version: '1' } });
      await helper.send({ jsonrpc: '2.0', method: 'notifications/initialized' });
      await helper.ask(1, 'tools/call', { name: 'recall', arguments: {} });
      const idle = memory(helper.pid).now;
      resetPeak(helper.pid);
      const answer = await helper.ask(2, 'tools/call', call);
      assert.ok(answer.result, `${way}: ${JSON.stringify(answer.error)}`);
      const rise = memory(helper.pid).peak - idle;
      // The bound is generous (the benchmark prints the figure); holding a message twice passes it.
      assert.ok(rise < 1.5 * BIG, `${way}: the peak rose by ${(rise / 2 ** 20).toFixed(0)} MiB`);
      await helper.close();
    }
    await server.close();
  });
});
