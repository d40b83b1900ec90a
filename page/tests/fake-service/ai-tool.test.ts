// The loopback service's AI tool endpoint over real TLS, with this machine's kind of certificate
// (made by tests/fake-service/local-certificate): only the keys it minted get in, each acting for
// its own person, and a tool's write lands in that person's cortel and activity.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request } from 'node:https';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { type FakeService, startFakeService } from '../../../tests/fake-service/service';
import { inspectJson, send } from './talk';

const folder = mkdtempSync(path.join(tmpdir(), 'qv-ai-tool-'));
let service: FakeService;
let ca = '';

beforeAll(async () => {
  execFileSync(path.resolve(__dirname, '../../../tests/fake-service/local-certificate'), [folder]);
  ca = readFileSync(path.join(folder, 'ca.pem'), 'utf8');
  service = await startFakeService({
    log: () => {},
    aiToolTls: { cert: readFileSync(path.join(folder, 'server.pem'), 'utf8'), key: readFileSync(path.join(folder, 'server.key'), 'utf8') },
  });
});
afterAll(async () => {
  await service.close();
  rmSync(folder, { recursive: true, force: true });
});

interface Answer {
  status: number;
  session: string | undefined;
  /** The JSON-RPC messages of the body, whether it came as JSON or as an event stream. */
  messages: Record<string, any>[];
}

/** One JSON-RPC message posted to the endpoint, trusting only this machine's authority. */
function rpc(url: string, key: string, message: unknown, session?: string): Promise<Answer> {
  return new Promise((resolve, reject) => {
    const headers: Record<string, string> = {
      authorization: `Bearer ${key}`, 'content-type': 'application/json', accept: 'application/json, text/event-stream',
      ...(session ? { 'mcp-session-id': session } : {}),
    };
    const sent = request(url, { method: 'POST', headers, ca }, (res) => {
      let text = '';
      res.on('data', (chunk: Buffer) => (text += chunk.toString()));
      res.on('end', () => {
        const bodies = res.headers['content-type']?.startsWith('text/event-stream')
          ? text.split('\n').filter((line) => line.startsWith('data:')).map((line) => line.slice(5))
          : text ? [text] : [];
        resolve({ status: res.statusCode ?? 0, session: res.headers['mcp-session-id'] as string | undefined, messages: bodies.map((body) => JSON.parse(body)) });
      });
    });
    sent.on('error', reject);
    sent.end(JSON.stringify(message));
  });
}

/** A key minted for the person of `email`, as the desktop set-up asks for it. */
async function keyOf(email: string): Promise<{ key: string; mcpUrl: string; token: string }> {
  const { token } = await inspectJson<{ token: string }>(service.apiUrl, 'sessions', { method: 'POST', body: JSON.stringify({ email }) });
  const minted = await send(service.apiUrl, 'mintDesktopToolKey', {
    token, params: { tool: 'claude_code' }, body: { computer: { id: '00000000-0000-4000-8000-000000000960', name: 'Test box' } },
  });
  return { ...(await minted.json()), token };
}

const INITIALIZE = {
  jsonrpc: '2.0', id: 0, method: 'initialize',
  params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'test', version: '1' } },
};

test('a minted key opens a session whose tool saves to that person’s cortel and activity; any other key is refused', async () => {
  const { key, mcpUrl, token } = await keyOf('maya@example.com');
  expect(mcpUrl).toBe(service.aiToolUrl);
  expect((await rpc(mcpUrl, 'qvk_made_up', INITIALIZE)).status).toBe(401);

  const opened = await rpc(mcpUrl, key, INITIALIZE);
  expect(opened.status).toBe(200);
  const call = { jsonrpc: '2.0', id: 1, method: 'tools/call', params: { name: 'remember', arguments: { text: 'Ship on Friday.', kind: 'decision' } } };
  const saved = await rpc(mcpUrl, key, call, opened.session);
  expect(saved.messages[0]?.result.content[0].text).toBe('Saved to Work.');

  const memories = await (await send(service.apiUrl, 'listMemories', { token })).json();
  expect(memories.memories[0]).toMatchObject({ text: 'Ship on Friday.', kind: 'decision' });
  const activity = await (await send(service.apiUrl, 'getActivity', { token })).json();
  expect(activity.entries[0]).toMatchObject({ app: 'cc', action: 'remember', query: 'Ship on Friday.' });
});

test('the session-start read needs no session and answers from the key’s own cortel', async () => {
  const read = { jsonrpc: '2.0', id: 1, method: 'resources/read', params: { uri: 'cortel://context/abc' } };
  const texts = [];
  for (const email of ['maya@example.com', 'tomas@example.com']) {
    const { key, mcpUrl } = await keyOf(email);
    const answer = await rpc(mcpUrl, key, read);
    expect(answer.status).toBe(200);
    texts.push(answer.messages[0]?.result.contents[0].text);
    // Anything else without a session is refused, so a tool starts one.
    expect((await rpc(mcpUrl, key, { jsonrpc: '2.0', id: 2, method: 'tools/list' })).status).toBe(400);
  }
  expect(texts[0]).toMatch(/^What Maya’s cortel knows lately:/);
  expect(texts[1]).not.toBe(texts[0]);
});
