// What a route handler gets and gives. A handler answers with the route's response record (the
// service checks it against the route's shape before sending), a `Stream` for an event-stream
// route, or throws a `Refusal`.
import type { IncomingHttpHeaders } from 'node:http';
import type { RouteName, Routes } from '../../page/src/api/routes';
import type { z } from '../../page/src/api/shapes';
import type { EventWriter } from './http';
import { type PersonalState, type Script, type SignedIn, type World, personal } from './world';

export interface Call<N extends RouteName> {
  route: N;
  world: World;
  params: z.output<Routes[N]['params']>;
  query: z.output<Routes[N]['query']>;
  body: z.output<Routes[N]['body']>;
  /** Who is signed in, acting in the cortel the request names; null on routes anyone may call. */
  session: SignedIn | null;
  token: string | null;
  headers: IncomingHttpHeaders;
  /** The answer a test scripted for this call, when it leaves the answer to the handler. */
  script?: Script;
  setHeader(name: string, value: string): void;
}

/** An event-stream answer; each event written through the writer is checked first. */
export class Stream {
  constructor(readonly run: (out: EventWriter) => Promise<void>) {}
}

export type Reply<N extends RouteName> = z.input<Routes[N]['response']> | Stream;

export type Handler<N extends RouteName> = (call: Call<N>) => Reply<N> | Promise<Reply<N>>;

export type Handlers = { [N in RouteName]?: Handler<N> };

/** The signed-in session of a call to a route that needs one. */
export function signedIn<N extends RouteName>(call: Call<N>): SignedIn {
  if (!call.session) throw new Error(`${call.route} was served without a session`);
  return call.session;
}

/** What the service keeps for the person a call is signed in as. */
export function personalOf<N extends RouteName>(call: Call<N>): PersonalState {
  return personal(call.world, signedIn(call).personId);
}
