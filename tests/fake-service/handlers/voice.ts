// Voice in the ask box: the live dictation socket (single-use tickets named in its address, words
// that arrive as the audio does, steered like the meeting's speech socket) and answers read aloud
// (single-use addresses on the storage origin to audio a test hands in).
import { randomUUID } from 'node:crypto';
import type { ServerResponse } from 'node:http';
import type { WebSocket } from '../../../page/tests/fake-service/socket-server';
import { type Handlers, signedIn } from '../call';
import { iso } from '../fixtures';
import { refuse, sendJson } from '../http';
import { type DictationTake, type World, now } from '../world';

/** Where the dictation socket listens on the API origin. */
export const DICTATION_PATH = '/v1/voice/live';
/** Where answers read aloud are fetched on the storage origin. */
export const READ_ALOUD_PATH = '/read-aloud/';
const TICKET_MS = 30_000;

function say(socket: WebSocket, message: unknown): void {
  if (socket.readyState === socket.OPEN) socket.send(JSON.stringify(message));
}

/** One dictation connection: the ticket and choices in its address, then audio until "end". */
export function serveDictation(world: World, socket: WebSocket, address: URL): void {
  const ticket = address.searchParams.get('ticket') ?? '';
  const expiresAt = world.speech.dictationTickets.get(ticket);
  world.speech.dictationTickets.delete(ticket);
  if (expiresAt === undefined || expiresAt < now(world).getTime()) {
    say(socket, { event: 'error', message: 'That ticket isn’t good any more.' });
    socket.close(4401, 'ticket');
    return;
  }
  const take: DictationTake = {
    language: address.searchParams.get('language'),
    mode: address.searchParams.get('mode'),
    audio: [],
    ended: false,
    closed: null,
  };
  world.speech.dictations.push(take);
  const script = world.speech.script;
  const words = script.words.split(/\s+/).filter(Boolean);
  const half = words.slice(0, Math.ceil(words.length / 2)).join(' ');
  socket.on('close', () => {
    if (take.closed === null) take.closed = 'page';
  });
  if (script.ready === 'at-once') say(socket, { event: 'ready' });
  // A service that never gets ready has still heard the start of something.
  else say(socket, { event: 'transcript.partial', text: half, language: 'en' });
  socket.on('message', (data) => {
    let message: { event?: unknown; audio?: unknown };
    try {
      message = JSON.parse(String(data)) as typeof message;
    } catch {
      socket.close(1003, 'not JSON');
      return;
    }
    if (message.event === 'end') {
      take.ended = true;
      say(socket, { event: 'transcript.final', text: script.words, language: 'en' });
      if (script.closes === 'on-end') {
        take.closed = 'service';
        socket.close(1000, 'end');
      }
      return;
    }
    if (message.event !== 'audio_input' || typeof message.audio !== 'string' || message.audio.length > 21_336) {
      say(socket, { event: 'error', message: 'That message isn’t audio.' });
      return;
    }
    take.audio.push(message.audio.length);
    if (take.audio.length === 1) say(socket, { event: 'transcript.partial', text: half, language: 'en' });
    if (script.error && take.audio.length * 1_000 >= script.error.afterMs) {
      say(socket, { event: 'error', message: script.error.message });
      script.error = null;
    }
    const drop = script.drops[0];
    if (drop !== undefined && take.audio.length * 1_000 >= drop) {
      script.drops.shift();
      take.closed = 'service';
      socket.terminate();
    }
  });
}

/** Serves an answer read aloud once per address; false when the address is not one of them. */
export function serveReadAloud(world: World, address: URL, res: ServerResponse, headers: Record<string, string>): boolean {
  if (!address.pathname.startsWith(READ_ALOUD_PATH)) return false;
  const ticket = address.pathname.slice(READ_ALOUD_PATH.length);
  const expiresAt = world.readAloud.tickets.get(ticket);
  world.readAloud.tickets.delete(ticket);
  const audio = world.readAloud.audio;
  if (expiresAt === undefined || expiresAt < now(world).getTime() || !audio) {
    sendJson(res, 403, { error: 'expired', message: 'That address isn’t good any more.' }, headers);
    return true;
  }
  res.writeHead(200, { ...headers, 'content-type': 'audio/mpeg', 'content-length': String(audio.length) });
  res.end(audio);
  return true;
}

export const voiceHandlers: Handlers = {
  voiceTicket: (call) => {
    const { world } = call;
    signedIn(call);
    if (!world.settings.flags.live_dictation) throw refuse(403, 'flag_off', 'Live dictation is off.');
    const ticket = randomUUID();
    const expiresAt = now(world).getTime() + TICKET_MS;
    world.speech.dictationTickets.set(ticket, expiresAt);
    const url = new URL(DICTATION_PATH, world.apiUrl);
    url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
    url.searchParams.set('ticket', ticket);
    return { ticket, expiresAt: iso(new Date(expiresAt)), url: url.href };
  },

  readAloudTicket: (call) => {
    const { world } = call;
    signedIn(call);
    if (!world.readAloud.audio) throw refuse(404, 'not_found', 'There is nothing to read aloud.');
    const ticket = randomUUID();
    const expiresAt = now(world).getTime() + TICKET_MS;
    world.readAloud.tickets.set(ticket, expiresAt);
    return { url: `${world.storageUrl}${READ_ALOUD_PATH}${ticket}`, expiresAt: iso(new Date(expiresAt)) };
  },
};
