// Small HTTP helpers shared by the API and storage origins: bodies, JSON answers, refusals,
// event streams and the cross-origin headers the page needs.
import type { IncomingMessage, ServerResponse } from 'node:http';

/** Bodies above this are refused: no test sends more, and memory stays bounded. */
const BODY_LIMIT = 64 * 1024 * 1024;

/** A refused call: the status and the refusal body the page shows. */
export class Refusal extends Error {
  constructor(
    readonly status: number,
    readonly error: string,
    message: string,
    readonly extra: Record<string, unknown> = {},
    readonly headers: Record<string, string> = {},
  ) {
    super(message);
  }
}

export function refuse(
  status: number,
  error: string,
  message: string,
  extra: Record<string, unknown> = {},
): Refusal {
  return new Refusal(status, error, message, extra);
}

export async function readBody(req: IncomingMessage): Promise<Buffer> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of req) {
    const piece = chunk as Buffer;
    size += piece.length;
    if (size > BODY_LIMIT) throw refuse(413, 'too_large', 'That body is too large.');
    chunks.push(piece);
  }
  return Buffer.concat(chunks);
}

export function sendJson(
  res: ServerResponse,
  status: number,
  body: unknown,
  headers: Record<string, string> = {},
): void {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    ...headers,
    'content-type': 'application/json; charset=utf-8',
    'content-length': Buffer.byteLength(text),
  });
  res.end(text);
}

export function sendRefusal(res: ServerResponse, refusal: Refusal, headers: Record<string, string> = {}): void {
  sendJson(
    res,
    refusal.status,
    { error: refusal.error, message: refusal.message, ...refusal.extra },
    { ...headers, ...refusal.headers },
  );
}

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** Which page origins may call with credentials. */
export interface OriginPolicy {
  /** Exactly these origins, when given; otherwise loopback web pages and the app's own scheme. */
  pageOrigins?: string[];
}

const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]']);

export function originAllowed(origin: string, policy: OriginPolicy): boolean {
  if (policy.pageOrigins) return policy.pageOrigins.includes(origin);
  let address: URL;
  try {
    address = new URL(origin);
  } catch {
    return false;
  }
  if (address.protocol === 'http:' || address.protocol === 'https:') {
    return LOOPBACK_HOSTS.has(address.hostname);
  }
  // The desktop page comes from the app's own scheme; "null" (a file or sandboxed frame) never.
  return origin !== 'null' && address.host !== '';
}

export interface CorsRules {
  methods: string;
  allowHeaders: string;
  exposeHeaders: string;
}

/**
 * Adds the cross-origin headers for an allowed origin. The origin is echoed, never "*": the page
 * sends credentials, and a browser refuses "*" with credentials.
 */
export function corsHeaders(
  req: IncomingMessage,
  policy: OriginPolicy,
  rules: CorsRules,
): Record<string, string> | null {
  const origin = req.headers.origin;
  if (origin === undefined) return {};
  if (!originAllowed(origin, policy)) return null;
  return {
    'access-control-allow-origin': origin,
    'access-control-allow-credentials': 'true',
    'access-control-expose-headers': rules.exposeHeaders,
    vary: 'Origin',
  };
}

/** Answers a preflight; gives false when the request was not one. */
export function answerPreflight(
  req: IncomingMessage,
  res: ServerResponse,
  policy: OriginPolicy,
  rules: CorsRules,
): boolean {
  if (req.method !== 'OPTIONS') return false;
  const headers = corsHeaders(req, policy, rules);
  if (headers === null) {
    sendJson(res, 403, { error: 'origin', message: 'This origin may not call the service.' });
    return true;
  }
  res.writeHead(204, {
    ...headers,
    'access-control-allow-methods': rules.methods,
    'access-control-allow-headers': rules.allowHeaders,
    'access-control-max-age': '600',
  });
  res.end();
  return true;
}

/**
 * The cross-origin gate of a request: the headers its answer carries, or null when the request
 * was answered here (a preflight, or an origin that may not call).
 */
export function crossOrigin(
  req: IncomingMessage,
  res: ServerResponse,
  policy: OriginPolicy,
  rules: CorsRules,
): Record<string, string> | null {
  const headers = corsHeaders(req, policy, rules);
  if (headers === null) {
    sendJson(res, 403, { error: 'origin', message: 'This origin may not call the service.' });
    return null;
  }
  return answerPreflight(req, res, policy, rules) ? null : headers;
}

/** Writes server-sent events. */
export interface EventWriter {
  /** Writes text as it is (a test may ask for broken framing on purpose). */
  raw(text: string): void;
  /** The text of one event whose data is the JSON of the value; the value is checked first. */
  frame(value: unknown, separator?: string): string;
  /** Writes one checked event. */
  event(value: unknown): void;
  /** Cuts the connection without ending the stream, as a dropped network would. */
  drop(): void;
  /** Resolves when the reader has gone away. */
  readonly closed: Promise<void>;
  isClosed(): boolean;
}

export function startEvents(
  req: IncomingMessage,
  res: ServerResponse,
  headers: Record<string, string>,
  check: (value: unknown) => void,
): EventWriter {
  res.writeHead(200, {
    ...headers,
    'content-type': 'text/event-stream; charset=utf-8',
    'cache-control': 'no-store',
    connection: 'keep-alive',
  });
  res.flushHeaders();
  let closed = false;
  const closedPromise = new Promise<void>((resolve) => {
    const done = () => {
      closed = true;
      resolve();
    };
    res.on('close', done);
    req.on('close', done);
  });
  const writer: EventWriter = {
    raw(text) {
      if (!closed) res.write(text);
    },
    frame(value, separator = '\n') {
      check(value);
      return `data: ${JSON.stringify(value)}${separator}${separator}`;
    },
    event(value) {
      writer.raw(writer.frame(value));
    },
    drop() {
      closed = true;
      res.destroy();
    },
    closed: closedPromise,
    isClosed: () => closed,
  };
  return writer;
}
