// Live text of one meeting: the raw audio goes to the service's speech socket and the words come
// back. A ticket is good for one short connection (a take), so the client opens a new take well
// before the current one expires and hands over only once the new one is ready; a take lost on
// the way is replaced at once or after a back-off, and the last seconds of audio are sent again
// so that nothing said at the break is missing. Whatever audio may still be missing is shown.
import { ApiError, type ApiClient } from '../../api/client';
import { LiveTextMessage, type TranscriptPiece } from '../../api/records';
import { SOCKET_OPEN, audioMs, openSpeechSocket, type SocketMaker, type SpeechSocket } from './speech-socket';

/** What the meeting page shows of live text. */
export interface LiveView {
  lines: TranscriptPiece[];
  partial: string;
  /** False once any audio may be missing from the live text. */
  complete: boolean;
  /** The service stopped growing the live text at its length limit. */
  truncated: boolean;
  /** No usable connection right now; a new one is being opened. */
  retrying: boolean;
  error: string | null;
  /** Why live text ended for this meeting. */
  ended: string | null;
}

export const freshView = (complete = true): LiveView => ({
  lines: [], partial: '', complete, truncated: false, retrying: false, error: null, ended: null,
});

export interface LiveFrame {
  startMs: number;
  base64: string;
}

interface Timed extends LiveFrame {
  endMs: number;
}

export interface LiveClient {
  frame: (frame: LiveFrame) => void;
  stop: () => Promise<void>;
  drop: () => void;
}

export interface LiveClientOptions {
  client: ApiClient;
  recordingId: string;
  /** The page was reloaded while the meeting recorded: read back what the service holds. */
  resume: boolean;
  /** Audio was lost before the client started. */
  incomplete: boolean;
  onView: (view: LiveView) => void;
  socket?: SocketMaker;
  now?: () => number;
}

/** A take is replaced this long after it opened, or after this much audio since it was ready. */
export const ROTATE_MS = 45_000;
/** A take gets no more audio this long after it opened, or after this much audio. */
export const SPENT_MS = 49_500;
const CLOSE_AFTER_END_MS = 4_000;
const STOP_WAIT_MS = 5_000;
const CHECK_MS = 15_000;
/** A take that lived this long resets the back-off; also the most pending audio kept. */
const LIVED_MS = 10_000;
const REPLAY_MS = 4_000;

export const LIVE_OFF = 'Live text is off for this meeting. The transcript comes after you stop.';
export const ALREADY_ON = 'Live text is already on for another of your meetings.';

export const backOff = (attempt: number) => Math.min(1000 * 2 ** attempt, 30_000);

interface Take {
  socket: SpeechSocket;
  ready: boolean;
  readyWall: number;
  readyAudio: number;
  ending: boolean;
  spent: boolean;
  timers: ReturnType<typeof setTimeout>[];
  closed: Promise<void>;
}

/** Puts a final line in its place by end time; a line held already is left out. */
export function mergeLine(lines: readonly TranscriptPiece[], line: TranscriptPiece): TranscriptPiece[] {
  if (lines.some((held) => held.startMs === line.startMs && held.endMs === line.endMs && held.text === line.text)) {
    return lines as TranscriptPiece[];
  }
  const at = lines.findIndex((held) => held.endMs > line.endMs);
  return at < 0 ? [...lines, line] : [...lines.slice(0, at), line, ...lines.slice(at)];
}

/** The wait the service asks for, in milliseconds, from its refusal body or its `limit` record. */
function retryAfter(error: unknown): number | undefined {
  if (!(error instanceof ApiError) || typeof error.body !== 'object' || error.body === null) return undefined;
  const body = error.body as { retryAfterSeconds?: unknown; limit?: { retryAfterSeconds?: unknown } };
  const seconds = body.retryAfterSeconds ?? body.limit?.retryAfterSeconds;
  return typeof seconds === 'number' && seconds >= 0 ? seconds * 1000 : undefined;
}

export function startLiveClient(options: LiveClientOptions): LiveClient {
  const { client, recordingId: id, onView, now = Date.now } = options;
  const makeSocket = options.socket;
  let view = freshView();
  let current: Take | null = null;
  /** The take being opened: 'ticket' while its ticket is asked for. */
  let opening: Take | 'ticket' | null = null;
  const takes = new Set<Take>();
  let clock = 0;
  let pending: Timed[] = [];
  let replay: Timed[] = [];
  let replayNeeded = false;
  let attempt = 0;
  let reSignInTried = false;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let retryDueAudio = 0;
  let first = !options.resume && !options.incomplete;
  let ended = false;
  let checker: ReturnType<typeof setInterval> | undefined;

  const publish = (change: Partial<LiveView>) => {
    view = { ...view, ...change };
    onView(view);
  };
  const incomplete = () => {
    if (view.complete) publish({ complete: false });
  };
  const usable = (take: Take | null): boolean =>
    take !== null && take.ready && !take.ending && !take.spent && take.socket.readyState === SOCKET_OPEN;

  function send(take: Take, frame: Timed): void {
    take.socket.send(JSON.stringify({ event: 'audio_input', audio: frame.base64, startMs: frame.startMs }));
  }

  function sendWaiting(): void {
    const take = current;
    if (take === null || !usable(take)) return;
    if (replayNeeded) {
      replayNeeded = false;
      for (const frame of replay) send(take, frame);
      replay = [];
    }
    for (const frame of pending) {
      send(take, frame);
      replay.push(frame);
    }
    pending = [];
    const newest = replay.at(-1);
    if (newest) replay = replay.filter((frame) => frame.startMs >= newest.startMs - REPLAY_MS);
  }

  function endTake(take: Take): void {
    if (take.ending) return;
    take.ending = true;
    if (take.socket.readyState === SOCKET_OPEN) take.socket.send(JSON.stringify({ event: 'end' }));
    take.timers.push(setTimeout(() => take.socket.close(), CLOSE_AFTER_END_MS));
  }

  function clearRetry(): void {
    if (retryTimer !== null) clearTimeout(retryTimer);
    retryTimer = null;
  }

  function retryNow(): void {
    clearRetry();
    void openTake(current !== null && !current.ending);
  }

  function scheduleRetry(delay?: number): void {
    if (ended || retryTimer !== null) return;
    let ms = delay;
    if (ms === undefined) {
      ms = backOff(attempt);
      attempt += 1;
    }
    if (!usable(current)) publish({ retrying: true });
    retryDueAudio = clock + ms;
    retryTimer = setTimeout(retryNow, ms);
  }

  function endLive(message: string): void {
    ended = true;
    first = false;
    clearInterval(checker);
    clearRetry();
    pending = [];
    if (current) endTake(current);
    publish({ ended: message, retrying: false, complete: false });
  }

  async function check(): Promise<void> {
    try {
      const live = await client.call('recordingLive', { params: { id } });
      if (live.available && (live.truncated !== view.truncated || (!live.complete && view.complete))) {
        publish({ truncated: live.truncated, complete: view.complete && live.complete });
      }
    } catch (error) {
      console.error('Could not ask whether the live text of this meeting is complete', error);
    }
  }

  function becomeReady(take: Take): void {
    if (ended) {
      endTake(take);
      return;
    }
    take.ready = true;
    take.readyWall = now();
    take.readyAudio = clock;
    reSignInTried = false;
    first = false;
    if (opening === take) opening = null;
    const previous = current;
    current = take;
    publish({ retrying: false, error: null });
    if (previous && previous !== take) endTake(previous);
    sendWaiting();
    void check();
  }

  function heard(take: Take, data: unknown): void {
    let message: LiveTextMessage;
    try {
      message = LiveTextMessage.parse(JSON.parse(String(data)));
    } catch {
      console.error('Live text sent something the page did not understand');
      return;
    }
    switch (message.event) {
      case 'ready':
        becomeReady(take);
        break;
      case 'transcript.partial':
        if (!take.ending) publish({ partial: message.text });
        break;
      case 'transcript.final': {
        const { startMs, endMs, text, language } = message;
        const lines = mergeLine(view.lines, { startMs, endMs, text, language });
        publish(take === current || current === null ? { lines, partial: '' } : { lines });
        break;
      }
      case 'error':
        publish({ error: message.message });
        if (message.message === ALREADY_ON) endLive(message.message);
        break;
    }
  }

  function closed(take: Take): void {
    take.timers.forEach(clearTimeout);
    takes.delete(take);
    if (opening === take) {
      opening = null;
      if (!ended && !take.ending) scheduleRetry();
      return;
    }
    if (take.ending) {
      if (current === take) current = null;
      return;
    }
    if (current !== take || ended) return;
    current = null;
    replayNeeded = true;
    const lived = now() - take.readyWall >= LIVED_MS;
    if (lived) attempt = 0;
    if (opening === null) {
      publish({ retrying: true });
      scheduleRetry(lived ? 0 : undefined);
    }
  }

  function ticketFailed(error: unknown): void {
    if (error instanceof ApiError && error.status < 500 && error.status !== 429) {
      endLive(error.status === 404 ? LIVE_OFF : (error.refusal ?? LIVE_OFF));
      return;
    }
    console.error('Could not open live text for this meeting; trying again', error);
    scheduleRetry(retryAfter(error));
  }

  async function ticket(rotation: boolean) {
    try {
      return await client.call('recordingLiveTicket', { params: { id }, body: { first, rotation } });
    } catch (error) {
      if (!(error instanceof ApiError && error.status === 401) || reSignInTried) throw error;
      // Any answer can carry a renewed session token, which the client keeps: one try.
      reSignInTried = true;
      await client.call('getSession');
      return client.call('recordingLiveTicket', { params: { id }, body: { first, rotation } });
    }
  }

  async function openTake(rotation: boolean): Promise<void> {
    if (opening !== null || ended) return;
    opening = 'ticket';
    let answer;
    try {
      answer = await ticket(rotation);
    } catch (error) {
      opening = null;
      if (!ended) ticketFailed(error);
      return;
    }
    if (ended) {
      opening = null;
      return;
    }
    let socket: SpeechSocket;
    try {
      socket = openSpeechSocket(answer, {}, makeSocket);
    } catch (error) {
      opening = null;
      console.error('Could not open live text for this meeting; trying again', error);
      scheduleRetry();
      return;
    }
    let settle!: () => void;
    const take: Take = {
      socket, ready: false, readyWall: 0, readyAudio: 0, ending: false, spent: false, timers: [],
      closed: new Promise((resolve) => (settle = resolve)),
    };
    opening = take;
    takes.add(take);
    socket.onopen = () => {
      take.timers.push(
        setTimeout(() => {
          if (current === take && !take.ending) void openTake(true);
        }, ROTATE_MS),
        setTimeout(() => (take.spent = true), SPENT_MS),
      );
    };
    socket.onmessage = (event) => heard(take, event.data);
    socket.onerror = () => console.error('The live text connection for this meeting failed');
    socket.onclose = () => {
      closed(take);
      settle();
    };
  }

  function frame(incoming: LiveFrame): void {
    if (ended) return;
    const timed = { ...incoming, endMs: incoming.startMs + audioMs(incoming.base64) };
    clock = Math.max(clock, timed.endMs);
    pending.push(timed);
    const kept = pending.filter((held) => clock - held.startMs <= LIVED_MS);
    if (kept.length < pending.length) {
      pending = kept;
      first = false;
      incomplete();
    }
    if (current?.ready && !current.ending) {
      const heardMs = clock - current.readyAudio;
      if (heardMs >= SPENT_MS) current.spent = true;
      if (heardMs >= ROTATE_MS && opening === null && retryTimer === null) void openTake(true);
    }
    if (retryTimer !== null && clock >= retryDueAudio) retryNow();
    sendWaiting();
    if (opening === null && retryTimer === null && !ended && !usable(current) && (current === null || current.spent)) {
      void openTake(current !== null);
    }
  }

  async function readBack(): Promise<void> {
    try {
      const live = await client.call('recordingLive', { params: { id } });
      if (!live.available) {
        incomplete();
        return;
      }
      let lines = view.lines;
      for (const line of live.lines) lines = mergeLine(lines, line);
      publish({ lines, complete: view.complete && live.complete, truncated: live.truncated });
    } catch (error) {
      console.error('Could not read back the live text this meeting had before the page reloaded', error);
      incomplete();
    }
  }

  if (options.incomplete) publish({ complete: false });
  void openTake(false);
  checker = setInterval(() => void check(), CHECK_MS);
  if (options.resume) void readBack();

  return {
    frame,
    async stop() {
      clearInterval(checker);
      sendWaiting();
      clearRetry();
      ended = true;
      const all = [...takes];
      for (const take of all) {
        if (take.ready) endTake(take);
        else take.socket.close();
      }
      let timer: ReturnType<typeof setTimeout> | undefined;
      await Promise.race([
        Promise.all(all.map((take) => take.closed)),
        new Promise<void>((resolve) => (timer = setTimeout(resolve, STOP_WAIT_MS))),
      ]);
      clearTimeout(timer);
    },
    drop() {
      clearInterval(checker);
      ended = true;
      clearRetry();
      opening = null;
      for (const take of [...takes]) {
        take.timers.forEach(clearTimeout);
        take.socket.close();
      }
    },
  };
}
