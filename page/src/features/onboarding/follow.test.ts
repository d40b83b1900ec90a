// Following an onboarding record: when it is read again after events, how failed streams back
// off and give way to polling, and that leaving stops everything. Timing runs on fake timers
// against a stand-in client; one test follows the loopback service's real event stream.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { useLoopback } from '../../../tests/unit/loopback';
import type { AgentOnboarding, AgentOnboardingEvent } from '../../api/records';
import { type FollowClient, type FollowedOnboarding, followOnboarding } from './follow';

const ID = '00000000-0000-4000-8000-000000000101';
const T0 = new Date('2026-05-04T09:00:00Z').getTime();

function record(status: AgentOnboarding['status'], lastEventId = 0): AgentOnboarding {
  return { id: ID, status, lastEventId } as AgentOnboarding;
}

function event(id: number): AgentOnboardingEvent {
  return { type: 'reading', id, at: new Date(T0).toISOString() };
}

interface Stream {
  at: number;
  after: number | undefined;
  send: (event: AgentOnboardingEvent) => void;
  end: () => void;
  fail: () => void;
  signal: AbortSignal | undefined;
}

/** A client whose reads answer the record a test sets, and whose streams a test ends. */
function standIn() {
  const state = { record: record('waiting'), events: [] as AgentOnboardingEvent[], failReads: false };
  const reads: { at: number; after: number | undefined }[] = [];
  const streams: Stream[] = [];
  const client = {
    call: vi.fn(async (_name: string, args: { query: { after?: number } }) => {
      reads.push({ at: Date.now() - T0, after: args.query.after });
      if (state.failReads) throw new Error('offline');
      return { session: state.record, events: state.events.filter((one) => one.id > (args.query.after ?? 0)) };
    }),
    follow: vi.fn(
      (_id: string, after: number | undefined, onEvent: (event: AgentOnboardingEvent) => void, signal?: AbortSignal) =>
        new Promise<void>((resolve, reject) => {
          signal?.addEventListener('abort', () => reject(new DOMException('stopped', 'AbortError')));
          streams.push({ at: Date.now() - T0, after, send: onEvent, end: resolve, fail: () => reject(new Error('cut')), signal });
        }),
    ),
  };
  return { state, reads, streams, client: client as unknown as FollowClient };
}

const pass = (ms: number) => vi.advanceTimersByTimeAsync(ms);

describe('following with fake timers', () => {
  beforeEach(() => vi.useFakeTimers({ now: T0 }));
  afterEach(() => vi.useRealTimers());

  test('an event is read 250 ms later, and a newer event starts the 250 ms again', async () => {
    const { state, reads, streams, client } = standIn();
    const seen: FollowedOnboarding[] = [];
    const stop = followOnboarding(client, ID, (followed) => seen.push(followed));
    await pass(0);
    expect(reads).toEqual([{ at: 0, after: 0 }]);
    expect(streams.map((one) => one.after)).toEqual([0]);
    state.events = [event(1), event(2)];
    state.record = record('connected', 2);
    streams[0]!.send(event(1));
    await pass(200);
    streams[0]!.send(event(2));
    await pass(249);
    expect(reads).toHaveLength(1);
    await pass(1);
    expect(reads.at(-1)).toEqual({ at: 450, after: 0 });
    expect(seen.at(-1)).toMatchObject({ record: { status: 'connected' }, heardAt: T0 + 450 });
    expect(seen.at(-1)!.events.map((one) => one.id)).toEqual([1, 2]);
    stop();
  });

  test('failed streams wait 1 s times the failures, then polling every 3 s; a normal end resets the count', async () => {
    const { reads, streams, client } = standIn();
    const stop = followOnboarding(client, ID, () => {});
    await pass(0);
    // At 0 s a failure, at 4 s a failure, at 13 s a normal end (the stream ran 7 s), then three
    // failures at 17, 22 and 26 s.
    const plan: [number, 'fail' | 'end'][] = [[0, 'fail'], [4_000, 'fail'], [13_000, 'end'], [17_000, 'fail'], [22_000, 'fail'], [26_000, 'fail']];
    for (const [at, how] of plan) {
      await pass(at - (Date.now() - T0));
      streams.at(-1)![how]();
      await pass(0);
    }
    await pass(35_000 - (Date.now() - T0));
    expect(streams.map((one) => one.at)).toEqual([0, 1_000, 6_000, 13_000, 18_000, 24_000]);
    expect(reads.filter((one) => one.at >= 26_000).map((one) => one.at)).toEqual([26_000, 29_000, 32_000, 35_000]);
    stop();
  });

  test('a stream that ends at once starts again a second later, not at once', async () => {
    const { streams, client } = standIn();
    const stop = followOnboarding(client, ID, () => {});
    await pass(0);
    for (let round = 0; round < 4; round++) {
      streams.at(-1)!.end();
      await pass(1_000);
    }
    expect(streams.map((one) => one.at)).toEqual([0, 1_000, 2_000, 3_000, 4_000]);
    stop();
  });

  test('leaving stops the stream, the waits and a scheduled read', async () => {
    const { reads, streams, client } = standIn();
    const stop = followOnboarding(client, ID, () => {});
    await pass(0);
    streams[0]!.send(event(1));
    stop();
    expect(streams[0]!.signal?.aborted).toBe(true);
    await pass(60_000);
    expect(reads).toHaveLength(1);
    expect(streams).toHaveLength(1);
  });

  test('a failed read keeps the last record; the follow ends when the record is done', async () => {
    const { state, reads, streams, client } = standIn();
    const seen: FollowedOnboarding[] = [];
    followOnboarding(client, ID, (followed) => seen.push(followed));
    await pass(0);
    state.failReads = true;
    streams[0]!.end();
    await pass(1_000);
    expect(seen.map((one) => one.record.status)).toEqual(['waiting']);
    state.failReads = false;
    state.record = record('done', 3);
    state.events = [event(3)];
    streams[1]!.end();
    await pass(1_000);
    expect(seen.at(-1)!.record.status).toBe('done');
    const count = reads.length;
    await pass(30_000);
    expect(streams).toHaveLength(2);
    expect(reads).toHaveLength(count);
  });
});

describe('against the loopback service', () => {
  const loopback = useLoopback();

  test('what the AI tool does reaches the follower through the real event stream, up to done', async () => {
    const client = await loopback.signedInClient();
    const { session } = await client.call('startAgentOnboarding');
    const seen: FollowedOnboarding[] = [];
    const stop = followOnboarding(client, session.id, (followed) => seen.push(followed));
    const reached = async (status: AgentOnboarding['status']) =>
      vi.waitFor(() => expect(seen.at(-1)?.record.status).toBe(status), { timeout: 10_000, interval: 20 });
    await reached('waiting');
    await loopback.steer('onboarding', { act: 'connect', name: 'Claude (studio)' });
    await reached('connected');
    await loopback.steer('onboarding', { act: 'propose', projects: [{ name: 'Harbour redesign' }] });
    await reached('choosing');
    await loopback.steer('onboarding', { act: 'done' });
    await reached('done');
    expect(seen.at(-1)!.events.map((one) => one.type)).toEqual(['connected', 'proposed', 'done']);
    stop();
    const streams = (await loopback.requests()).filter((request) => request.route === 'agentOnboardingEvents');
    expect(streams[0]?.query).toEqual({ after: '0' });
  });
});
