// The page's one way to the service: a route name and its arguments become a request with the
// headers the service expects, every answer is checked against the route's shape before anyone
// sees it, and every refusal becomes an `ApiError`.
import { eventData } from './events';
import { AgentOnboardingEvent, AskEvent, RefusalBody, type Answer, type Recording, type Session } from './records';
import { type Route, type RouteName, type Routes, answersSession, routes } from './routes';
import type { BinaryContent, z } from './shapes';

/** The request function: the platform's fetch, or a wrapper around it. */
export type Fetch = (address: string, init: RequestInit) => Promise<Response>;

/** A refused call: the status, the route and the parsed body of the answer. */
export class ApiError extends Error {
  override readonly name = 'ApiError';

  constructor(
    readonly status: number,
    readonly route: string,
    /** The answer's JSON, null when it was not JSON; for a failed stream, the failure's text. */
    readonly body: unknown,
  ) {
    super(`${route} failed with ${status}`);
  }

  /** The service's sentence for the person, when the body is the usual refusal. */
  get refusal(): string | null {
    const refusal = RefusalBody.safeParse(this.body);
    return refusal.success ? refusal.data.message : null;
  }
}

/** No members at all: a shape whose members are all optional accepts it. */
type Nothing = Record<never, never>;

type Slot<K extends string, S extends z.ZodType> = Nothing extends z.input<S>
  ? { [P in K]?: z.input<S> }
  : { [P in K]: z.input<S> };

/** What a call of a route takes; a part the route requires is required here too. */
export type CallArgs<N extends RouteName> = Slot<'params', Routes[N]['params']> &
  Slot<'query', Routes[N]['query']> &
  Slot<'body', Routes[N]['body']>;

export type Answered<N extends RouteName> = z.output<Routes[N]['response']>;

type AskBody = z.input<typeof routes.ask.body>;
export type AskTurn = NonNullable<AskBody['turns']>[number];
export type AskExtra = Omit<AskBody, 'question' | 'turns' | 'window' | 'meeting'>;

export interface ApiClient {
  readonly mode: 'http';
  call<N extends RouteName>(
    name: N,
    ...args: Nothing extends CallArgs<N> ? [CallArgs<N>?] : [CallArgs<N>]
  ): Promise<Answered<N>>;
  /** Asks a question; each piece of the answer goes to `onDelta` as it arrives. */
  ask(
    question: string,
    onDelta?: (text: string) => void,
    turns?: AskTurn[],
    signal?: AbortSignal,
    window?: AskBody['window'],
    meeting?: AskBody['meeting'],
    extra?: AskExtra,
  ): Promise<Answer>;
  /** Reads the agent onboarding's events until the service ends the stream. */
  follow(
    id: string,
    after: number | undefined,
    onEvent: (event: AgentOnboardingEvent) => void,
    signal?: AbortSignal,
  ): Promise<void>;
  /** Reads a recording's changes until the service ends the stream. */
  followRecording(id: string, onEvent: (recording: Recording) => void, signal?: AbortSignal): Promise<void>;
}

export interface ClientOptions {
  /** The API base address; a trailing "/" is removed. */
  baseUrl: string;
  /** The request function; the platform's fetch when absent. */
  fetch?: Fetch;
  /** The value of `x-surface`; without one the header is not sent. */
  surface?: string;
}

const JSON_TYPE = 'application/json';
const EVENT_STREAM = 'text/event-stream';
const BYTES_TYPE = 'application/octet-stream';

/** Fills every ":name" of a path with the URI-component encoding of the same-named parameter. */
export function fillPath(path: string, params: Record<string, unknown> = {}): string {
  return path.replace(/:([A-Za-z0-9_]+)/g, (_, name: string) => {
    const value = params[name];
    if (value === undefined || value === null) {
      throw new Error(`Missing path parameter "${name}" for ${path}`);
    }
    return encodeURIComponent(String(value));
  });
}

/** The query's entries that have a value, as "?a=1&b=2", or nothing when none is left. */
export function queryString(query: Record<string, unknown> = {}): string {
  const pairs = Object.entries(query)
    .filter(([, value]) => value !== undefined && value !== null)
    .map(([key, value]) => [key, String(value)]);
  return pairs.length === 0 ? '' : `?${new URLSearchParams(pairs).toString()}`;
}

function isBinary(value: unknown): value is BinaryContent {
  return value instanceof Blob || value instanceof ArrayBuffer || ArrayBuffer.isView(value);
}

function timeZone(): string | undefined {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || undefined;
  } catch {
    return undefined;
  }
}

async function jsonOrNull(response: Response): Promise<unknown> {
  try {
    return JSON.parse(await response.text()) as unknown;
  } catch {
    return null;
  }
}

interface Args {
  params?: Record<string, unknown>;
  query?: Record<string, unknown>;
  body?: unknown;
}

/**
 * The body of a request and its type. Raw bytes go as they are: turning a typed array into JSON
 * text would store "{"0":12,…}" as the audio and report success.
 */
function bodyOf(name: RouteName, route: Route, body: unknown): { body?: BodyInit; type?: string } {
  if (body === undefined) return {};
  if (!route.binary) return { body: JSON.stringify(body), type: JSON_TYPE };
  if (!isBinary(body)) {
    throw new TypeError(`${name} takes raw bytes: a Blob, an ArrayBuffer or a typed array`);
  }
  const type = body instanceof Blob && body.type !== '' ? body.type : BYTES_TYPE;
  return { body: body as BodyInit, type };
}

export function makeClient(options: ClientOptions): ApiClient {
  const base = options.baseUrl.replace(/\/$/, '');
  const send: Fetch = options.fetch ?? ((address, init) => fetch(address, init));
  // Named by the last session this client read; write requests say which cortel they act in.
  let cortelId: string | null = null;

  async function request(name: RouteName, args: Args, accept: string, signal?: AbortSignal): Promise<Response> {
    const route: Route = routes[name];
    const address = `${base}${fillPath(route.path, args.params)}${queryString(args.query)}`;
    const body = bodyOf(name, route, args.body);
    const headers: Record<string, string> = { accept };
    const zone = timeZone();
    if (zone) headers['x-time-zone'] = zone;
    if (body.type) headers['content-type'] = body.type;
    if (options.surface) headers['x-surface'] = options.surface;
    if (route.method !== 'GET' && cortelId !== null) headers['x-cortel'] = cortelId;
    const response = await send(address, {
      method: route.method,
      credentials: 'include',
      headers,
      ...(body.body === undefined ? {} : { body: body.body }),
      ...(signal ? { signal } : {}),
    });
    if (!response.ok) throw new ApiError(response.status, name, await jsonOrNull(response));
    return response;
  }

  async function events(
    name: RouteName,
    args: Args,
    signal: AbortSignal | undefined,
  ): Promise<AsyncGenerator<string, void, undefined>> {
    const response = await request(name, args, EVENT_STREAM, signal);
    if (!response.body) throw new ApiError(response.status, name, null);
    return eventData(response.body);
  }

  async function readEach<T>(
    name: RouteName,
    args: Args,
    shape: z.ZodType<T>,
    onEvent: (event: T) => void,
    signal: AbortSignal | undefined,
  ): Promise<void> {
    for await (const data of await events(name, args, signal)) onEvent(shape.parse(JSON.parse(data)));
  }

  async function answer(name: RouteName, args: Args): Promise<unknown> {
    const response = await request(name, args, JSON_TYPE);
    const route: Route = routes[name];
    const value: unknown = route.response.parse(await response.json());
    if (answersSession(route)) cortelId = (value as Session).cortel.id;
    else if (name === 'signOut') cortelId = null;
    return value;
  }

  // Reads asked again while the same read is on its way share its answer: the window's parts
  // start together and each asks for the session (or To check) on its own, which would
  // otherwise send the same request several times at once.
  const reading = new Map<string, Promise<unknown>>();

  /** A write, and with it anything that asks the service to change something: a read begun
   * before it, or while it was on its way, may have been answered before the change, so no read
   * asked from then on shares it. */
  async function writing<T>(write: () => Promise<T>): Promise<T> {
    reading.clear();
    try {
      return await write();
    } finally {
      reading.clear();
    }
  }

  const client: ApiClient = {
    mode: 'http',

    async call(name, ...rest) {
      const args = (rest[0] ?? {}) as Args;
      if (routes[name].method !== 'GET') return (await writing(() => answer(name, args))) as Answered<typeof name>;
      const key = `${name} ${JSON.stringify(args)}`;
      let shared = reading.get(key);
      if (!shared) {
        const read = answer(name, args).finally(() => {
          // A write may have ended the sharing, and a newer read taken the place.
          if (reading.get(key) === read) reading.delete(key);
        });
        shared = read;
        reading.set(key, read);
      }
      // Each caller gets its own copy, so one that changes its answer changes no other's.
      return structuredClone(await shared) as Answered<typeof name>;
    },

    ask(question, onDelta, turns, signal, window, meeting, extra) {
      const body: AskBody = {
        ...extra,
        question,
        ...(turns === undefined ? {} : { turns }),
        ...(window === undefined ? {} : { window }),
        ...(meeting === undefined ? {} : { meeting }),
      };
      // A question is kept in its conversation as it is answered.
      return writing(async () => {
        for await (const data of await events('ask', { body }, signal)) {
          const event = AskEvent.parse(JSON.parse(data));
          if (event.type === 'delta') onDelta?.(event.text);
          else if (event.type === 'done') return event.answer;
          else throw new ApiError(500, 'ask', event.message);
        }
        throw new ApiError(500, 'ask', 'stream ended without an answer');
      });
    },

    follow(id, after, onEvent, signal) {
      const args = { params: { id }, query: { after } };
      return readEach('agentOnboardingEvents', args, AgentOnboardingEvent, onEvent, signal);
    },

    followRecording(id, onEvent, signal) {
      return readEach('recordingEvents', { params: { id } }, routes.recordingEvents.response, onEvent, signal);
    },
  };
  return client;
}
