// The loopback stand-in for the hosted service: an API origin driven by the page's own route
// table (requests are checked against the request shapes, answers against the response shapes)
// and a separate storage origin for upload bodies. It listens on loopback only.
import { type IncomingMessage, type Server, type ServerResponse, createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { AskEvent, InvalidBody } from '../../page/src/api/records';
import type { RouteName } from '../../page/src/api/routes';
import type { z } from '../../page/src/api/shapes';
import { type AiToolTls, startAiTool } from './ai-tool';
import { type Call, type Handler, Stream } from './call';
import { handOff } from './handlers/auth';
import { serveKit } from './handlers/connectors';
import { OPEN_ROUTES, handlers } from './handlers/index';
import { serveReadAloud } from './handlers/voice';
import { speechSocket } from './handlers/live';
import { FILES_PATH, serveFile, storePart } from './handlers/uploads';
import {
  type CorsRules,
  type OriginPolicy,
  Refusal,
  crossOrigin,
  readBody,
  refuse,
  sendJson,
  sendRefusal,
  sleep,
  startEvents,
} from './http';
import { INSPECT_PREFIX, inspect } from './inspect';
import { type Matched, type Problem, fromText, looksLikeJson, matchRoute, problemsOf } from './routing';
import { SESSION_HEADER, roleIn, rotateToken } from './sessions';
import { keepWorld } from './stored-world';
import { type RecordedRequest, type Script, type SignedIn, type World, freshWorld, now, personById } from './world';

const API_CORS: CorsRules = {
  methods: 'GET, POST, PUT, PATCH, DELETE',
  allowHeaders:
    'accept, authorization, content-type, x-time-zone, x-surface, x-cortel, x-capture, x-capture-source',
  exposeHeaders: SESSION_HEADER,
};

/** Storage takes the bodies only: without `ETag` exposed, the page cannot finish a multipart upload. */
const STORAGE_CORS: CorsRules = {
  methods: 'GET, PUT',
  allowHeaders: 'content-type',
  exposeHeaders: 'ETag',
};

const LOOPBACK = new Set(['127.0.0.1', '::1', 'localhost']);

export interface FakeServiceOptions extends OriginPolicy {
  /** A loopback address; the service refuses any other. */
  host?: string;
  /** 0 (the default) picks a free port. */
  port?: number;
  storagePort?: number;
  /** Where the service says what it could not answer; standard error by default. */
  log?: (line: string) => void;
  /** The host of the AI tools' connection addresses it hands out; the loopback build's by default. */
  aiToolHost?: string;
  /** With a certificate, the AI tool endpoint is served, on this port (0, the default, picks a free one). */
  aiToolTls?: AiToolTls;
  aiToolPort?: number;
  /** The file the world is kept in across restarts; without one the service starts fresh and
   * keeps nothing. */
  worldFile?: string;
}

export interface FakeService {
  apiUrl: string;
  storageUrl: string;
  /** The AI tool endpoint's address, when it is served. */
  aiToolUrl: string | null;
  world: World;
  close(): Promise<void>;
}

function listen(server: Server, host: string, port: number): Promise<string> {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      const address = server.address() as AddressInfo;
      const shownHost = address.family === 'IPv6' ? `[${address.address}]` : address.address;
      resolve(`http://${shownHost}:${address.port}`);
    });
  });
}

function closeServer(server: Server): Promise<void> {
  return new Promise((resolve) => {
    server.close(() => resolve());
    server.closeAllConnections();
  });
}

export async function startFakeService(options: FakeServiceOptions = {}): Promise<FakeService> {
  const host = options.host ?? '127.0.0.1';
  if (!LOOPBACK.has(host)) throw new Error(`The loopback service listens on loopback only, not ${host}`);
  const log = options.log ?? ((line: string) => process.stderr.write(`loopback service: ${line}\n`));
  const world = freshWorld('', '', options.aiToolHost);
  const keeper = options.worldFile ? keepWorld(world, options.worldFile, log) : null;
  // Whatever a request changed is kept once it has been answered.
  const kept = (res: ServerResponse) => {
    if (keeper) res.once('close', keeper.changed);
  };
  const api = createServer((req, res) => {
    kept(res);
    answerApi(world, options, log, req, res).catch((error: unknown) => fail(log, res, error));
  });
  const storage = createServer((req, res) => {
    kept(res);
    answerStorage(world, options, req, res).catch((error: unknown) => fail(log, res, error));
  });
  const speech = speechSocket(world, api);
  world.apiUrl = await listen(api, host, options.port ?? 0);
  world.storageUrl = await listen(storage, host, options.storagePort ?? 0);
  const aiTool = options.aiToolTls
    ? await startAiTool(world, {
        host,
        port: options.aiToolPort ?? 0,
        tls: options.aiToolTls,
        record: (request, res) => {
          kept(res);
          world.requests.push({ ...request, at: now(world).toISOString() });
        },
        log,
      })
    : null;
  return {
    apiUrl: world.apiUrl,
    storageUrl: world.storageUrl,
    aiToolUrl: aiTool?.url ?? null,
    world,
    close: async () => {
      for (const socket of speech.clients) socket.terminate();
      speech.close();
      await Promise.all([closeServer(api), closeServer(storage), aiTool?.close()]);
      keeper?.write();
    },
  };
}

function fail(log: (line: string) => void, res: ServerResponse, error: unknown): void {
  log(`failed: ${error instanceof Error ? (error.stack ?? error.message) : String(error)}`);
  if (!res.headersSent) {
    sendJson(res, 500, { error: 'loopback', message: 'The loopback service failed; see its log.' });
  } else res.end();
}

function textHeaders(req: IncomingMessage): Record<string, string> {
  const headers: Record<string, string> = {};
  for (const [name, value] of Object.entries(req.headers)) {
    if (value !== undefined) headers[name] = Array.isArray(value) ? value.join(', ') : value;
  }
  return headers;
}

function record(
  world: World,
  origin: RecordedRequest['origin'],
  req: IncomingMessage,
  address: URL,
  route: string | null,
  body: unknown,
): void {
  world.requests.push({
    origin,
    at: now(world).toISOString(),
    method: req.method ?? '',
    path: address.pathname,
    route,
    query: Object.fromEntries(address.searchParams),
    headers: textHeaders(req),
    body,
  });
}

/** What a request's body was, for the record a test reads. */
function recordedBody(raw: Buffer, binary: boolean, contentType: string | undefined): unknown {
  if (raw.length === 0) return null;
  if (binary) return { bytes: raw.length, contentType: contentType ?? null };
  try {
    return JSON.parse(raw.toString('utf8'));
  } catch {
    return raw.toString('utf8');
  }
}

function takeScript(world: World, name: RouteName): Script | undefined {
  const queue = world.scripts.get(name);
  const next = queue?.[0];
  if (!queue || !next) return undefined;
  next.times -= 1;
  if (next.times <= 0) queue.shift();
  return next;
}

/** A scripted answer that replaces the route's own. */
function replacesAnswer(script: Script): boolean {
  return (
    script.stream === undefined &&
    (script.body !== undefined || script.text !== undefined || script.status < 200 || script.status > 299)
  );
}

function sendScripted(res: ServerResponse, script: Script, headers: Record<string, string>): void {
  const all = { ...headers, ...script.headers };
  if (script.body !== undefined) return sendJson(res, script.status, script.body, all);
  const text = script.text ?? JSON.stringify({ error: 'scripted', message: `Answered ${script.status} on purpose.` });
  res.writeHead(script.status, {
    'content-type': script.text === undefined ? 'application/json; charset=utf-8' : 'text/plain; charset=utf-8',
    ...all,
  });
  res.end(text);
}

function invalid(problems: Problem[]): Refusal {
  const first = problems[0];
  const where = first && first.path.length > 0 ? ` (${first.path.join('.')})` : '';
  const body: z.input<typeof InvalidBody> & { message: string } = {
    error: 'invalid',
    message: `The request doesn’t match what this route accepts: ${first?.message ?? 'no detail'}${where}.`,
    issues: problems,
  };
  return new Refusal(400, body.error, body.message, { issues: body.issues });
}

/** The session of a request: its bearer token, and the cortel it names (which must be the person's). */
function sessionOf(world: World, req: IncomingMessage): { token: string | null; session: SignedIn | null } {
  const match = /^Bearer (\S+)$/.exec(req.headers.authorization ?? '');
  const token = match?.[1] ?? null;
  const stored = token ? world.tokens.get(token) : undefined;
  if (!token || !stored) return { token, session: null };
  const named = req.headers['x-cortel'];
  if (typeof named !== 'string' || named === stored.cortelId) return { token, session: { ...stored } };
  const person = personById(world, stored.personId);
  if (!person || roleIn(person, named) === null) {
    throw refuse(403, 'not_a_member', 'You are not a member of that cortel.');
  }
  return { token, session: { ...stored, cortelId: named } };
}

/** Reads and checks the parameters, query and body of a request against its route. */
function readRequest(matched: Matched, address: URL, raw: Buffer, contentType: string | undefined) {
  const { route } = matched;
  const problems: Problem[] = [];
  const params = route.params.safeParse(fromText(route.params, matched.params));
  if (!params.success) problems.push(...problemsOf('params', params.error));
  const query = route.query.safeParse(fromText(route.query, Object.fromEntries(address.searchParams)));
  if (!query.success) problems.push(...problemsOf('query', query.error));
  let value: unknown = {};
  if (route.binary) {
    if (raw.length === 0) throw refuse(400, 'empty_body', 'This route needs the bytes in the body.');
    if (looksLikeJson(raw, contentType)) {
      throw refuse(415, 'binary_expected', 'This route takes raw bytes, not JSON text.');
    }
    value = raw;
  } else if (raw.length > 0) {
    if (!contentType || !/\bjson\b/i.test(contentType)) {
      throw refuse(415, 'json_expected', 'This route takes a JSON body.');
    }
    try {
      value = JSON.parse(raw.toString('utf8'));
    } catch {
      throw refuse(400, 'invalid', 'The body is not JSON.', { issues: [{ in: 'body', path: [], message: 'Not JSON' }] });
    }
  }
  const body = route.body.safeParse(value);
  if (!body.success) problems.push(...problemsOf('body', body.error));
  if (!params.success || !query.success || !body.success) throw invalid(problems);
  return { params: params.data, query: query.data, body: body.data };
}

async function answerApi(
  world: World,
  policy: OriginPolicy,
  log: (line: string) => void,
  req: IncomingMessage,
  res: ServerResponse,
): Promise<void> {
  const cors = crossOrigin(req, res, policy, API_CORS);
  if (cors === null) return;
  const address = new URL(req.url ?? '/', world.apiUrl);
  const method = req.method ?? 'GET';
  const raw = await readBody(req);
  try {
    if (address.pathname.startsWith(INSPECT_PREFIX)) {
      inspect(world, req, res, address.pathname, raw, cors);
      return;
    }
    if (method === 'GET' && address.pathname === '/v1/auth/desktop-handoff') {
      record(world, 'api', req, address, null, null);
      const answer = handOff(world, address.searchParams);
      res.writeHead(answer.status, {
        ...cors,
        'content-type': 'text/html; charset=utf-8',
        ...(answer.location ? { location: answer.location } : {}),
      });
      res.end(answer.html);
      return;
    }
    if (serveKit(world, req, res, address)) {
      record(world, 'api', req, address, null, null);
      return;
    }
    const matched = matchRoute(method, address.pathname);
    const contentType = req.headers['content-type'];
    record(world, 'api', req, address, matched?.name ?? null, recordedBody(raw, matched?.route.binary === true, contentType));
    if (!matched) {
      world.missing.push({ method, path: address.pathname, route: null });
      log(`no route answers ${method} ${address.pathname}`);
      throw refuse(404, 'not_found', `No route answers ${method} ${address.pathname}.`);
    }
    await answerRoute(world, log, req, res, matched, address, raw, cors);
  } catch (error) {
    if (!(error instanceof Refusal)) throw error;
    if (res.headersSent) res.end();
    else sendRefusal(res, error, cors);
  }
}

async function answerRoute(
  world: World,
  log: (line: string) => void,
  req: IncomingMessage,
  res: ServerResponse,
  matched: Matched,
  address: URL,
  raw: Buffer,
  cors: Record<string, string>,
): Promise<void> {
  const { name, route } = matched;
  const script = takeScript(world, name);
  if (script) await sleep(script.delayMs);
  if (script && replacesAnswer(script)) {
    sendScripted(res, script, cors);
    return;
  }
  const handler = handlers[name] as Handler<RouteName> | undefined;
  if (!handler) {
    world.missing.push({ method: route.method, path: address.pathname, route: name });
    log(`${name} (${route.method} ${route.path}) is not served`);
    throw refuse(404, 'not_served', `The loopback service does not answer ${name} yet.`);
  }
  const { token, session } = sessionOf(world, req);
  if (!OPEN_ROUTES.has(name) && !session) throw refuse(401, 'unauthorized', 'Sign in to go on.');
  const request = readRequest(matched, address, raw, req.headers['content-type']);
  const answerHeaders: Record<string, string> = { ...cors, ...script?.headers };
  const call: Call<RouteName> = {
    route: name,
    world,
    ...(request as Pick<Call<RouteName>, 'params' | 'query' | 'body'>),
    session,
    token,
    headers: req.headers,
    script,
    setHeader: (header, value) => {
      answerHeaders[header.toLowerCase()] = value;
    },
  };
  const reply = await handler(call);
  // What the route did stands, whether or not its answer reaches the caller.
  if (script) await sleep(script.holdMs);
  if (token && world.rotating.has(token) && !(SESSION_HEADER in answerHeaders)) {
    const fresh = rotateToken(world, token);
    if (fresh) answerHeaders[SESSION_HEADER] = fresh;
  }
  const eventShape: z.ZodType = name === 'ask' ? AskEvent : route.response;
  const fault = (message: string) => {
    world.faults.push({ route: name, message });
    log(`${name} answered outside its shape: ${message}`);
  };
  if (reply instanceof Stream) {
    const out = startEvents(req, res, answerHeaders, (event) => {
      const checked = eventShape.safeParse(event);
      if (!checked.success) fault(checked.error.message);
    });
    await reply.run(out);
    res.end();
    return;
  }
  const checked = route.response.safeParse(reply);
  if (!checked.success) {
    fault(checked.error.message);
    throw refuse(500, 'loopback_fixture', `The loopback service's answer to ${name} fails its shape.`);
  }
  // The answer goes out as built, so defaults the service may leave out stay out.
  sendJson(res, 200, reply, answerHeaders);
}

async function answerStorage(
  world: World,
  policy: OriginPolicy,
  req: IncomingMessage,
  res: ServerResponse,
): Promise<void> {
  // One request per connection: a browser sends a request again by itself when a connection it
  // reused closes without an answer, which would hide a dropped connection from the page.
  res.setHeader('connection', 'close');
  const cors = crossOrigin(req, res, policy, STORAGE_CORS);
  if (cors === null) return;
  world.storageInFlight += 1;
  world.storageMaxInFlight = Math.max(world.storageMaxInFlight, world.storageInFlight);
  try {
    const address = new URL(req.url ?? '/', world.storageUrl);
    const raw = await readBody(req);
    record(world, 'storage', req, address, null, { bytes: raw.length, contentType: req.headers['content-type'] ?? null });
    if (req.method === 'GET' && serveReadAloud(world, address, res, cors)) return;
    if ((req.method === 'GET' || req.method === 'HEAD') && FILES_PATH.test(address.pathname)) serveFile(world, req, res, address, cors);
    else await storePart(world, req, res, address, raw, cors);
  } finally {
    world.storageInFlight -= 1;
  }
}
