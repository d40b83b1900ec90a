// Live text of a meeting: single-use tickets, the speech socket they open (scriptable: when it
// says ready, how soon lines come, when it drops, which error it sends), what it made of the
// meeting so far, and notes of the meeting's project that match what was said.
import type { IncomingMessage, Server } from 'node:http';
import type { Duplex } from 'node:stream';
import { randomUUID } from 'node:crypto';
import { type WebSocket, WebSocketServer } from '../../../page/tests/fake-service/socket-server';
import { MeetingTextInput, SocketHello } from '../../../page/src/api/records';
import { type Handlers, signedIn } from '../call';
import { iso } from '../fixtures';
import { refuse } from '../http';
import { DICTATION_PATH, serveDictation } from './voice';
import { type RecordingState, type SpeechTake, type World, contentOf, now } from '../world';

/** Where the speech socket listens on the API origin. */
export const SPEECH_PATH = '/v1/speech/live';
const TICKET_MS = 30_000;

function liveRecording(world: World, id: string, personId: string): RecordingState {
  if (!world.settings.flags.live_meeting_transcript) throw refuse(404, 'not_found', 'Live text is off.');
  const state = world.recordings.get(id);
  if (!state || state.ownerId !== personId) throw refuse(404, 'not_found', 'That recording isn’t here.');
  return state;
}

/** How long a piece of 16 kHz 16-bit mono audio lasts. */
function audioMs(base64: string): number {
  return Math.round(Buffer.from(base64, 'base64').length / 32);
}

function say(socket: WebSocket, message: unknown): void {
  if (socket.readyState === socket.OPEN) socket.send(JSON.stringify(message));
}

/** One connection: the hello with its ticket first, then audio until "end". */
function serveTake(world: World, socket: WebSocket): void {
  let take: SpeechTake | null = null;
  let state: RecordingState | undefined;
  let heardMs = 0;
  let partialAt = 0;
  let lineFrom = 0;
  let audioEnd = 0;
  socket.on('close', () => {
    if (take && take.closed === null) take.closed = 'page';
  });
  socket.on('message', (data) => {
    let message: unknown;
    try {
      message = JSON.parse(String(data));
    } catch {
      socket.close(1003, 'not JSON');
      return;
    }
    if (take === null) {
      const hello = SocketHello.safeParse(message);
      const ticket = hello.success ? world.speech.tickets.get(hello.data.ticket) : undefined;
      if (!hello.success || !ticket || ticket.expiresAt < now(world).getTime()) {
        say(socket, { event: 'error', message: 'That ticket isn’t good any more.' });
        socket.close(4401, 'ticket');
        return;
      }
      world.speech.tickets.delete(hello.data.ticket);
      take = { recordingId: ticket.recordingId, first: ticket.first, rotation: ticket.rotation, audio: [], ended: false, closed: null };
      world.speech.takes.push(take);
      state = world.recordings.get(ticket.recordingId);
      if (state && !state.live) state.live = { lines: [], complete: true, truncated: false };
      if (world.speech.script.ready === 'at-once') say(socket, { event: 'ready' });
      return;
    }
    const input = MeetingTextInput.safeParse(message);
    if (!input.success) {
      say(socket, { event: 'error', message: 'That message isn’t audio.' });
      return;
    }
    if (input.data.event === 'end') {
      take.ended = true;
      socket.close(1000, 'end');
      return;
    }
    const { audio, startMs } = input.data;
    take.audio.push(startMs);
    const length = audioMs(audio);
    heardMs += length;
    audioEnd = Math.max(audioEnd, startMs + length);
    const script = world.speech.script;
    if (heardMs - partialAt >= script.lineMs) {
      partialAt = heardMs;
      say(socket, { event: 'transcript.partial', text: `Words until ${Math.round(audioEnd / 1000)} s`, language: 'en' });
    }
    if (audioEnd - lineFrom >= 2 * script.lineMs) {
      const line = { startMs: lineFrom, endMs: audioEnd, text: `Said until ${Math.round(audioEnd / 1000)} s.`, language: 'en' };
      lineFrom = audioEnd;
      state?.live?.lines.push(line);
      say(socket, { event: 'transcript.final', ...line });
    }
    if (script.error && heardMs >= script.error.afterMs) {
      say(socket, { event: 'error', message: script.error.message });
      script.error = null;
    }
    const drop = script.drops[0];
    if (drop !== undefined && heardMs >= drop) {
      script.drops.shift();
      take.closed = 'service';
      socket.terminate();
    }
  });
}

/** Serves the speech socket on the API server's upgrades. */
export function speechSocket(world: World, server: Server): WebSocketServer {
  const sockets = new WebSocketServer({ noServer: true });
  server.on('upgrade', (req: IncomingMessage, stream: Duplex, head: Buffer) => {
    const address = new URL(req.url ?? '/', 'http://loopback');
    if (address.pathname === DICTATION_PATH) {
      sockets.handleUpgrade(req, stream, head, (socket) => serveDictation(world, socket, address));
      return;
    }
    if (address.pathname !== SPEECH_PATH) {
      stream.destroy();
      return;
    }
    sockets.handleUpgrade(req, stream, head, (socket) => serveTake(world, socket));
  });
  return sockets;
}

export const liveHandlers: Handlers = {
  recordingLiveTicket: (call) => {
    const { world, params, body } = call;
    const state = liveRecording(world, params.id, signedIn(call).personId);
    if (state.recording.status !== 'recording') throw refuse(409, 'stopped', 'This recording has stopped.');
    const ticket = randomUUID();
    const expiresAt = now(world).getTime() + TICKET_MS;
    world.speech.tickets.set(ticket, { recordingId: params.id, first: body.first, rotation: body.rotation, expiresAt });
    const url = new URL(SPEECH_PATH, world.apiUrl);
    url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
    return { ticket, expiresAt: iso(new Date(expiresAt)), url: url.href };
  },

  recordingLive: (call) => {
    const state = liveRecording(call.world, call.params.id, signedIn(call).personId);
    return state.live ? { available: true, ...state.live } : { available: false };
  },

  recordingRelated: (call) => {
    const { world, params } = call;
    const session = signedIn(call);
    const state = liveRecording(world, params.id, session.personId);
    const project = state.recording.project;
    const lines = state.live?.lines ?? [];
    const answer = { needsProject: false, nothingToSearch: false, found: false, memories: [], closest: [] };
    if (!project) return { ...answer, needsProject: true };
    if (lines.length === 0) return { ...answer, nothingToSearch: true };
    const memories = contentOf(world, session.cortelId).memories;
    const inProject = memories.filter((memory) => memory.project?.id === project.id);
    if (inProject.length > 0) return { ...answer, found: true, memories: inProject.slice(0, 5) };
    return { ...answer, closest: memories.slice(0, 2) };
  },
};
