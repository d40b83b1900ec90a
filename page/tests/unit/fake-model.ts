// A loopback stand-in for the model services of Claude Code and Codex: every message request
// ("/v1/messages") and every response request ("/v1/responses") is answered with one short
// streamed reply (or the same reply whole, when not asked to stream), so the real programs write
// real transcripts without the network. An error answer would make a program retry for minutes,
// so every other request is answered with an empty object.
import { type Server, createServer } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface FakeModel {
  url: string;
  /** The paths asked, in order. */
  asked: string[];
  close: () => Promise<void>;
}

const sse = (all: [string, unknown][]) => all.map(([event, data]) => `event: ${event}\ndata: ${JSON.stringify(data)}\n\n`).join('');

function events(reply: string): string {
  const message = {
    id: 'msg_loopback', type: 'message', role: 'assistant', model: 'claude-loopback', content: [],
    stop_reason: null, stop_sequence: null, usage: { input_tokens: 12, output_tokens: 1 },
  };
  const all: [string, unknown][] = [
    ['message_start', { type: 'message_start', message }],
    ['content_block_start', { type: 'content_block_start', index: 0, content_block: { type: 'text', text: '' } }],
    ['content_block_delta', { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text: reply } }],
    ['content_block_stop', { type: 'content_block_stop', index: 0 }],
    ['message_delta', { type: 'message_delta', delta: { stop_reason: 'end_turn', stop_sequence: null }, usage: { output_tokens: 5 } }],
    ['message_stop', { type: 'message_stop' }],
  ];
  return sse(all);
}

/** The events of one Responses stream, as Codex reads them. */
function responseEvents(reply: string): string {
  const all: [string, unknown][] = [
    ['response.created', { type: 'response.created', response: { id: 'resp_loopback' } }],
    ['response.output_item.done', {
      type: 'response.output_item.done', output_index: 0,
      item: { type: 'message', role: 'assistant', id: 'msg_loopback', content: [{ type: 'output_text', text: reply, annotations: [] }] },
    }],
    ['response.completed', {
      type: 'response.completed',
      response: {
        id: 'resp_loopback',
        usage: { input_tokens: 1, input_tokens_details: null, output_tokens: 1, output_tokens_details: null, total_tokens: 2 },
      },
    }],
  ];
  return sse(all);
}

export async function startFakeModel(reply: string): Promise<FakeModel> {
  const asked: string[] = [];
  const server: Server = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk: Buffer) => (body += chunk.toString()));
    req.on('end', () => {
      asked.push(`${req.method} ${req.url}`);
      if (req.method === 'POST' && req.url?.endsWith('/responses')) {
        res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
        res.end(responseEvents(reply));
        return;
      }
      if (req.method === 'POST' && req.url?.startsWith('/v1/messages') && !req.url.includes('count_tokens')) {
        let stream = false;
        try {
          stream = (JSON.parse(body) as { stream?: boolean }).stream === true;
        } catch {
          stream = false;
        }
        if (stream) {
          res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
          res.end(events(reply));
        } else {
          res.writeHead(200, { 'content-type': 'application/json' });
          res.end(JSON.stringify({
            id: 'msg_loopback', type: 'message', role: 'assistant', model: 'claude-loopback',
            content: [{ type: 'text', text: reply }], stop_reason: 'end_turn', stop_sequence: null,
            usage: { input_tokens: 12, output_tokens: 5 },
          }));
        }
        return;
      }
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(req.url?.includes('count_tokens') ? JSON.stringify({ input_tokens: 12 }) : '{}');
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    asked,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
