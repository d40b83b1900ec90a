// A loopback stand-in for the model services of Claude Code and Codex: every message request
// ("/v1/messages") and every response request ("/v1/responses") is answered with one short
// streamed reply (or the same reply whole, when not asked to stream), so the real programs write
// real transcripts without the network. An error answer would make a program retry for minutes,
// so every other request is answered with an empty object.
//
// Given a tool to call, a message request that offers that tool and carries no tool result yet is
// answered with a call of it instead; once the result comes back, the reply is followed by the
// result's text, so what the tool answered shows in what the program prints.
import { type Server, createServer } from 'node:http';
import type { AddressInfo } from 'node:net';

/** One message request as the model read it: the tools offered and the tool results handed back. */
export interface Turn {
  tools: string[];
  results: string[];
}

export interface FakeModel {
  url: string;
  /** The paths asked, in order. */
  asked: string[];
  /** Every message request, in order. */
  turns: Turn[];
  close: () => Promise<void>;
}

/** The tool the model calls once, and with what. */
export interface ToolCall {
  name: string;
  input: Record<string, unknown>;
}

interface MessageBody {
  stream?: boolean;
  tools?: { name?: string }[];
  messages?: { role?: string; content?: unknown }[];
}

/** The text of every tool result in the request's messages. */
function toolResults(body: MessageBody): string[] {
  const blocks = (body.messages ?? []).flatMap((message) => (Array.isArray(message.content) ? message.content : []));
  return blocks.flatMap((block: { type?: string; content?: unknown }) => {
    if (block.type !== 'tool_result') return [];
    if (typeof block.content === 'string') return [block.content];
    const parts = Array.isArray(block.content) ? block.content : [];
    return [parts.map((part: { text?: unknown }) => (typeof part.text === 'string' ? part.text : '')).join('\n')];
  });
}

const sse = (all: [string, unknown][]) => all.map(([event, data]) => `event: ${event}\ndata: ${JSON.stringify(data)}\n\n`).join('');

/** One answer: a text, or a call of a tool. */
type Answer = { text: string } | { call: ToolCall };

function events(answer: Answer): string {
  const message = {
    id: 'msg_loopback', type: 'message', role: 'assistant', model: 'claude-loopback', content: [],
    stop_reason: null, stop_sequence: null, usage: { input_tokens: 12, output_tokens: 1 },
  };
  const [block, delta] = 'text' in answer
    ? [{ type: 'text', text: '' }, { type: 'text_delta', text: answer.text }]
    : [{ type: 'tool_use', id: 'toolu_loopback', name: answer.call.name, input: {} },
       { type: 'input_json_delta', partial_json: JSON.stringify(answer.call.input) }];
  const all: [string, unknown][] = [
    ['message_start', { type: 'message_start', message }],
    ['content_block_start', { type: 'content_block_start', index: 0, content_block: block }],
    ['content_block_delta', { type: 'content_block_delta', index: 0, delta }],
    ['content_block_stop', { type: 'content_block_stop', index: 0 }],
    ['message_delta', {
      type: 'message_delta', delta: { stop_reason: 'text' in answer ? 'end_turn' : 'tool_use', stop_sequence: null },
      usage: { output_tokens: 5 },
    }],
    ['message_stop', { type: 'message_stop' }],
  ];
  return sse(all);
}

/** The whole message of an answer, for a request that did not ask to stream. */
function wholeMessage(answer: Answer) {
  return {
    id: 'msg_loopback', type: 'message', role: 'assistant', model: 'claude-loopback',
    content: ['text' in answer
      ? { type: 'text', text: answer.text }
      : { type: 'tool_use', id: 'toolu_loopback', name: answer.call.name, input: answer.call.input }],
    stop_reason: 'text' in answer ? 'end_turn' : 'tool_use', stop_sequence: null,
    usage: { input_tokens: 12, output_tokens: 5 },
  };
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

export async function startFakeModel(
  reply: string,
  { call, onTurn }: { call?: ToolCall; onTurn?: (turn: Turn) => void } = {},
): Promise<FakeModel> {
  const asked: string[] = [];
  const turns: Turn[] = [];
  /** What a message request is answered with. */
  const answerTo = (body: MessageBody): Answer => {
    const turn = { tools: (body.tools ?? []).flatMap((tool) => (tool.name ? [tool.name] : [])), results: toolResults(body) };
    turns.push(turn);
    onTurn?.(turn);
    if (call && turn.tools.includes(call.name) && turn.results.length === 0) return { call };
    return { text: [reply, ...turn.results].join('\n') };
  };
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
        let read: MessageBody = {};
        try {
          read = JSON.parse(body) as MessageBody;
        } catch {
          read = {};
        }
        const answer = answerTo(read);
        if (read.stream === true) {
          res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
          res.end(events(answer));
        } else {
          res.writeHead(200, { 'content-type': 'application/json' });
          res.end(JSON.stringify(wholeMessage(answer)));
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
    turns,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
