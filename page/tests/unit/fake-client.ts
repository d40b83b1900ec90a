// An API client whose answers a test writes, for the controller's own rules (what is sent, in
// which order, and what the window shows when the service refuses). Everything it is asked is
// kept in `calls`; a route without an answer is refused with 404.
import { ApiError, type ApiClient } from '../../src/api/client';
import type { RouteName } from '../../src/api/routes';

export interface FakeCall {
  name: RouteName;
  args: { params?: Record<string, unknown>; query?: Record<string, unknown>; body?: unknown };
}

type Answer = (args: FakeCall['args']) => unknown;

export interface FakeClient {
  client: ApiClient;
  calls: FakeCall[];
  answer(name: RouteName, answer: Answer): void;
  /** The next `ask` gets this: the deltas it streams and the answer (or failure) it ends with. */
  asking: (question: string, onDelta: (text: string) => void, extra: Record<string, unknown>, signal?: AbortSignal) => Promise<unknown>;
  named(name: RouteName): FakeCall[];
}

/** A refusal as the service sends it. */
export function refused(status: number, route: string, error = 'refused', message = 'The service said no.'): ApiError {
  return new ApiError(status, route, { error, message });
}

export function fakeClient(): FakeClient {
  const answers = new Map<RouteName, Answer>();
  const calls: FakeCall[] = [];
  const fake: FakeClient = {
    calls,
    answer: (name, answer) => void answers.set(name, answer),
    asking: async () => {
      throw new Error('no ask answer written');
    },
    named: (name) => calls.filter((call) => call.name === name),
    client: {
      mode: 'http',
      call: (async (name: RouteName, args: FakeCall['args'] = {}) => {
        calls.push({ name, args });
        const answer = answers.get(name);
        if (!answer) throw new ApiError(404, name, { error: 'not_served', message: `${name} is not answered here` });
        return answer(args);
      }) as ApiClient['call'],
      ask: (question, onDelta, turns, signal, window, meeting, extra) => {
        calls.push({ name: 'ask', args: { body: { question, turns, window, meeting, ...extra } } });
        return fake.asking(question, onDelta ?? (() => {}), { ...extra }, signal) as ReturnType<ApiClient['ask']>;
      },
      follow: async () => {},
      followRecording: async () => {},
    },
  };
  return fake;
}
