// A session bus that takes the helper's connection and then never says a word (not even to
// authenticate it): the session hook still ends within its budget, and the bridge answers the
// tool with an error instead of leaving its request unanswered.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';

import { assertWithinBudget, helperPath, helperTransport, removeHelperFile, writeHelperFile } from './rig.mjs';

// The stand-in bus: accepts every connection and keeps it open, silent.
async function startSilentBus(folder) {
  const socketPath = path.join(folder, 'bus');
  const held = new Set();
  const server = net.createServer((socket) => {
    held.add(socket);
    socket.on('close', () => held.delete(socket));
  });
  await new Promise((r) => server.listen(socketPath, r));
  let accepted = 0;
  let firstAt = null;
  server.on('connection', () => {
    accepted++;
    firstAt ??= performance.now();
  });
  return {
    address: `unix:path=${socketPath}`,
    accepted: () => accepted,
    /** When the first connection came: a helper reaches the bus a moment after it starts. */
    firstAt: () => firstAt,
    close: () => new Promise((r) => {
      for (const socket of held) socket.destroy();
      server.close(() => r());
    }),
  };
}

describe('a session bus that never answers', () => {
  const folder = mkdtempSync(path.join(os.tmpdir(), 'qv-silent-bus-'));
  let bus;
  let env;
  before(async () => {
    bus = await startSilentBus(folder);
    env = { HOME: process.env.HOME, PATH: process.env.PATH, NO_PROXY: 'localhost,127.0.0.1', DBUS_SESSION_BUS_ADDRESS: bus.address };
    // Signed in, so that both ask the keyring for the tool key; nothing may reach this address.
    writeHelperFile('https://localhost:1/mcp');
  });
  after(async () => {
    removeHelperFile();
    await bus.close();
    rmSync(folder, { recursive: true, force: true });
  });

  test('the session-start hook still ends within its budget', async () => {
    const child = spawn(helperPath, ['hook', 'claude_code', 'session-start'], { env });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    child.stdin.end('{}');
    // A helper stuck on the bus is ended here, so that a failure reads as its time, not as a
    // test that never ends.
    const stuck = setTimeout(() => child.kill('SIGKILL'), 30_000);
    let ended;
    child.on('exit', () => { ended = performance.now(); });
    const code = await new Promise((r) => child.on('close', r));
    clearTimeout(stuck);
    assert.ok(bus.accepted() > 0, 'the helper reached the stand-in bus');
    assert.deepEqual([code, out], [0, '']);
    assert.match(err, /^quillon-helper: session start: Quillon's helper can't open the system keychain: the keyring did not answer within [\d.]+ seconds\.\n$/);
    // The 2 s budget counts from the helper's start, which is a moment before it reaches the
    // bus; how long the system takes to start the program is not the helper's to keep.
    assertWithinBudget(ended - bus.firstAt());
  });

  test('the bridge answers the tool with an error', async () => {
    const { transport } = helperTransport({ env });
    const client = new Client({ name: 'rig', version: '1.0.0' });
    // The SDK gives up on its own after 60 s with an error of its own; the helper's comes first.
    const error = await client.connect(transport).then(() => assert.fail('connected'), (e) => e);
    await client.close();
    assert.equal(error.code, -32001);
    assert.match(String(error.message),
      /^MCP error -32001: Quillon's helper can't open the system keychain: the keyring did not answer within 10 seconds\. Open Quillon to fix it\.$/);
  });
});
