// The AI tool endpoint: what the AI coding tools reach through quillon-helper. MCP over streamable
// HTTP (the official SDK's server, one per session) on an https origin of its own, for the tool
// keys the desktop set-up minted; its tools, prompt and resources read and write the cortel the
// key was made in, and every call shows in that person's activity. The helper's session-start
// hook reads the project's context in one request without a session (and in a protocol revision
// newer than the SDK's), so that read is answered here directly, from the same routine.
import { randomUUID } from 'node:crypto';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { type Server, createServer } from 'node:https';
import type { AddressInfo } from 'node:net';
import { McpServer, ResourceTemplate, StreamableHTTPServerTransport, isInitializeRequest } from '../../page/tests/fake-service/mcp-server';
import { z } from '../../page/src/api/shapes';
import type * as r from '../../page/src/api/records';
import { connectClient, isOpen, latestOf } from './agent-onboarding';
import { type Wire, iso, personRef, toolApp, toolName } from './fixtures';
import { keepNote } from './handlers/startup';
import { readBody } from './http';
import { type RecordedRequest, type SignedIn, type World, contentOf, cortelById, now, personById, waitingCount } from './world';

export const AI_TOOL_PATH = '/mcp';

/** The certificate and key (PEM) the endpoint answers with. */
export interface AiToolTls {
  cert: string;
  key: string;
}

/** The address the desktop set-up hands out: https on the AI tool host, with the endpoint's port
 * once it listens. */
export function aiToolAddress(world: World): string {
  const port = world.aiToolPort === null ? '' : `:${world.aiToolPort}`;
  return `https://${world.aiToolHost}${port}${AI_TOOL_PATH}`;
}

/** Who a tool key stands for: the person, the cortel it was made in, and the tool. */
interface Caller extends SignedIn {
  tool: string;
  key: string;
}

function callerOf(world: World, authorization: string | undefined): Caller | null {
  const key = /^Bearer (\S+)$/.exec(authorization ?? '')?.[1];
  if (!key) return null;
  for (const [personId, state] of world.personal) {
    const made = state.desktopSetup.keys.find((each) => each.key === key);
    if (made) return { personId, cortelId: made.cortelId, tool: made.tool, key };
  }
  return null;
}

function noteActivity(world: World, caller: Caller, action: string, query: string, result: string): void {
  const person = personById(world, caller.personId);
  if (!person) return;
  const entry: Wire<typeof r.ActivityEntry> = {
    at: iso(now(world)), app: toolApp(caller.tool), person: personRef(person), action, query, result,
  };
  world.activity.unshift(entry);
}

const text = (line: string) => ({ content: [{ type: 'text' as const, text: line }] });

/** Lower-case words of three letters or more. */
const wordsOf = (line: string) => line.toLowerCase().match(/[\p{L}\p{N}]{3,}/gu) ?? [];

function matches(query: string, ...fields: string[]): boolean {
  const haystack = fields.join(' ').toLowerCase();
  return wordsOf(query).some((word) => haystack.includes(word));
}

type Memory = Wire<typeof r.Memory>;

function memoryLine(memory: Memory): string {
  const where = memory.project ? `${memory.area.name}, ${memory.project.name}` : memory.area.name;
  return `- ${memory.text} (${memory.kind}, ${where})`;
}

/** What the cortel knows for a session in a project: the newest memories and what waits. */
export function contextText(world: World, caller: SignedIn): string {
  const content = contentOf(world, caller.cortelId);
  const cortel = cortelById(world, caller.cortelId);
  const lines = content.memories.slice(0, 5).map(memoryLine);
  const waiting = waitingCount(content);
  return [
    `What ${cortel?.name ?? 'your cortel'} knows lately:`,
    ...(lines.length > 0 ? lines : ['- Nothing yet.']),
    `${waiting} ${waiting === 1 ? 'thing waits' : 'things wait'} in To check.`,
  ].join('\n');
}

function projectsText(world: World, caller: SignedIn): string {
  const projects = contentOf(world, caller.cortelId).projects;
  if (projects.length === 0) return 'No projects yet.';
  return projects.map((project) => `- ${project.name} (${project.area.name}): ${project.summary}`).join('\n');
}

const CONTEXT_PREFIX = 'cortel://context/';
const PROJECTS_URI = 'cortel://projects';

/** A resource's contents, or null for an address the endpoint does not serve. */
function readResource(world: World, caller: SignedIn, uri: string) {
  const body = uri.startsWith(CONTEXT_PREFIX) ? contextText(world, caller) : uri === PROJECTS_URI ? projectsText(world, caller) : null;
  return body === null ? null : { contents: [{ uri, mimeType: 'text/markdown', text: body }] };
}

/** The tools of one session, acting for the caller the session was opened with. */
function cortelServer(world: World, caller: Caller): McpServer {
  const server = new McpServer({ name: 'quillon', version: '1.0.0' });
  const content = () => contentOf(world, caller.cortelId);

  server.registerTool('recall', {
    description: 'What the cortel knows about a question: decisions, facts and status.',
    inputSchema: { query: z.string().describe('the question, in a few words') },
  }, ({ query }) => {
    const found = content().memories.filter((memory) => matches(query, memory.text, memory.project?.name ?? ''));
    noteActivity(world, caller, 'recall', query, `${found.length} found`);
    return text(found.length > 0 ? found.slice(0, 5).map(memoryLine).join('\n') : `Nothing in your cortel matches “${query}”.`);
  });

  server.registerTool('catch_up', {
    description: 'What changed in the cortel lately, and what waits to be checked.',
  }, () => {
    noteActivity(world, caller, 'catch_up', '', 'read');
    return text(contextText(world, caller));
  });

  server.registerTool('remember', {
    description: 'Saves one thing worth keeping to the cortel.',
    inputSchema: {
      text: z.string().min(1).describe('what to keep, as one sentence'),
      kind: z.enum(['decision', 'fact', 'status', 'preference']).optional(),
    },
  }, ({ text: said, kind }) => {
    const memory = keepNote(world, caller, { text: said, kind });
    noteActivity(world, caller, 'remember', said, 'saved');
    return text(`Saved to ${memory.area.name}.`);
  });

  server.registerTool('search_sources', {
    description: 'The documents, notes and apps the cortel learned something from.',
    inputSchema: { query: z.string() },
  }, ({ query }) => {
    const titles = new Map<string, string>();
    for (const memory of content().memories) {
      if (matches(query, memory.source.title, memory.text)) titles.set(memory.source.id, `- ${memory.source.title} (${memory.source.app})`);
    }
    noteActivity(world, caller, 'search_sources', query, `${titles.size} found`);
    return text(titles.size > 0 ? [...titles.values()].join('\n') : `No source matches “${query}”.`);
  });

  server.registerTool('get_skill', {
    description: 'One of the person’s saved skills: how they want a kind of work done.',
    inputSchema: { name: z.string() },
  }, ({ name }) => {
    const skills = content().account.skills;
    const wanted = name.trim().toLowerCase();
    const skill = skills.find((each) => each.slug === wanted || each.name.toLowerCase() === wanted);
    noteActivity(world, caller, 'get_skill', name, skill ? 'read' : 'not found');
    return text(skill ? skill.body : `No skill is called “${name}”. There are: ${skills.map((each) => each.name).join(', ')}.`);
  });

  server.registerTool('start_onboarding', {
    description: 'Joins the set-up the person started in Quillon, by the code in their prompt.',
    inputSchema: { code: z.string().optional() },
  }, ({ code }) => {
    const state = latestOf(world, caller.personId);
    if (!state || !isOpen(state) || (code !== undefined && state.record.code !== code.trim().toUpperCase())) {
      return text('There is no set-up waiting with that code. Start one in Quillon, then paste its prompt here.');
    }
    connectClient(world, state, { key: toolApp(caller.tool), name: toolName(caller.tool) });
    return text('Connected to your Quillon set-up. Look at what you know about the person’s work and propose the projects you find.');
  });

  server.registerPrompt('wrap_up', { description: 'Saves what this session decided before it ends.' }, () => ({
    messages: [{ role: 'user', content: { type: 'text', text: 'Wrap up: save each decision of this session with the remember tool.' } }],
  }));

  server.registerResource('projects', PROJECTS_URI, { mimeType: 'text/markdown' }, (uri) =>
    readResource(world, caller, uri.href) ?? { contents: [] });
  server.registerResource('context', new ResourceTemplate(`${CONTEXT_PREFIX}{key}`, { list: undefined }), { mimeType: 'text/markdown' },
    (uri) => readResource(world, caller, uri.href) ?? { contents: [] });
  return server;
}


function sendRpc(res: ServerResponse, status: number, body: unknown): void {
  res.writeHead(status, { 'content-type': 'application/json' }).end(JSON.stringify(body));
}

/** A request outside any session: only a resource read is answered, as the hook asks it. */
function answerWithoutSession(world: World, caller: Caller, message: unknown, res: ServerResponse): void {
  const request = message as { id?: unknown; method?: unknown; params?: { uri?: unknown } } | null;
  const id = request?.id ?? null;
  if (request?.method !== 'resources/read' || typeof request.params?.uri !== 'string') {
    sendRpc(res, 400, { jsonrpc: '2.0', id, error: { code: -32000, message: 'Bad Request: no session; initialize first.' } });
    return;
  }
  const result = readResource(world, caller, request.params.uri);
  if (result === null) {
    sendRpc(res, 200, { jsonrpc: '2.0', id, error: { code: -32002, message: `No resource ${request.params.uri}.` } });
    return;
  }
  noteActivity(world, caller, 'context', request.params.uri, 'read');
  sendRpc(res, 200, { jsonrpc: '2.0', id, result });
}

interface Session {
  transport: StreamableHTTPServerTransport;
  key: string;
}

export interface AiToolEndpoint {
  url: string;
  close(): Promise<void>;
}

/** Starts the endpoint on `host`:`port` (0 for a free one); the world hands out its address. */
export async function startAiTool(
  world: World,
  options: { host: string; port: number; tls: AiToolTls; record: (request: Omit<RecordedRequest, 'at'>, res: ServerResponse) => void; log: (line: string) => void },
): Promise<AiToolEndpoint> {
  const sessions = new Map<string, Session>();

  async function answer(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const address = new URL(req.url ?? '/', 'https://loopback');
    const raw = await readBody(req);
    let message: unknown;
    try {
      message = raw.length > 0 ? JSON.parse(raw.toString('utf8')) : undefined;
    } catch {
      message = raw.toString('utf8');
    }
    const headers = Object.fromEntries(Object.entries(req.headers).map(([name, value]) => [name, String(value)]));
    options.record({ origin: 'ai-tool', method: req.method ?? '', path: address.pathname, route: null, query: {}, headers, body: message ?? null }, res);
    if (address.pathname !== AI_TOOL_PATH) {
      res.writeHead(404, { 'content-type': 'text/plain' }).end('Not here.');
      return;
    }
    const caller = callerOf(world, req.headers.authorization);
    if (!caller) {
      sendRpc(res, 401, { error: 'unauthorized', message: 'That tool key isn’t one this cortel gave out.' });
      return;
    }
    const sessionId = req.headers['mcp-session-id'];
    let session = typeof sessionId === 'string' ? sessions.get(sessionId) : undefined;
    if (session && session.key !== caller.key) session = undefined;
    if (!session && req.method === 'POST' && isInitializeRequest(message)) {
      const made: Session = {
        key: caller.key,
        transport: new StreamableHTTPServerTransport({
          sessionIdGenerator: () => randomUUID(),
          onsessioninitialized: (id) => {
            sessions.set(id, made);
          },
        }),
      };
      made.transport.onclose = () => {
        if (made.transport.sessionId) sessions.delete(made.transport.sessionId);
      };
      await cortelServer(world, caller).connect(made.transport);
      session = made;
    }
    if (session) {
      await session.transport.handleRequest(req, res, message);
      return;
    }
    if (typeof sessionId === 'string') {
      // A session the service no longer has: the tool must start a new one.
      sendRpc(res, 404, { jsonrpc: '2.0', id: null, error: { code: -32001, message: 'Session not found.' } });
      return;
    }
    if (req.method !== 'POST') {
      res.writeHead(405, { allow: 'POST' }).end();
      return;
    }
    answerWithoutSession(world, caller, message, res);
  }

  const server: Server = createServer({ cert: options.tls.cert, key: options.tls.key }, (req, res) => {
    answer(req, res).catch((error: unknown) => {
      options.log(`the AI tool endpoint failed: ${error instanceof Error ? (error.stack ?? error.message) : String(error)}`);
      if (!res.headersSent) sendRpc(res, 500, { jsonrpc: '2.0', id: null, error: { code: -32603, message: 'The loopback service failed; see its log.' } });
      else res.end();
    });
  });
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port, options.host, () => resolve());
  });
  world.aiToolPort = (server.address() as AddressInfo).port;
  return {
    url: aiToolAddress(world),
    close: async () => {
      await Promise.all([...sessions.values()].map((session) => session.transport.close()));
      await new Promise<void>((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
    },
  };
}
