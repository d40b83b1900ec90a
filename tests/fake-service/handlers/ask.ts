// Asking: the answer arrives as an event stream of deltas and then the whole answer. A test may
// script the next stream to arrive in pieces, end early, fail, carry a non-JSON event or use
// CRLF separators (which the page's reader must not accept).
import { type Handlers, Stream, signedIn } from '../call';
import { iso, sampleAnswer } from '../fixtures';
import { type EventWriter, refuse, sleep } from '../http';
import { type AskScript, contentOf, now } from '../world';
import { checkChatTarget, keepTurn } from './conversations';
import { didItem } from '../getting-started';

const DEFAULT_SCRIPT: AskScript = {
  end: 'done',
  errorMessage: 'The answer could not be finished.',
  separator: 'lf',
  split: false,
};

/** The answer text in a few pieces, as a model would stream it. */
function piecesOf(text: string): string[] {
  const words = text.split(/(?<= )/);
  const size = Math.max(1, Math.ceil(words.length / 3));
  const pieces: string[] = [];
  for (let i = 0; i < words.length; i += size) pieces.push(words.slice(i, i + size).join(''));
  return pieces;
}

export async function writeEvent(out: EventWriter, text: string, script: AskScript): Promise<void> {
  if (!script.split) {
    out.raw(text);
    return;
  }
  const middle = Math.floor(text.length / 2);
  out.raw(text.slice(0, middle));
  await sleep(30);
  out.raw(text.slice(middle));
}

export const askHandlers: Handlers = {
  ask: (call) => {
    const { world, body } = call;
    const session = signedIn(call);
    const content = contentOf(world, session.cortelId);
    const script = { ...DEFAULT_SCRIPT, ...call.script?.stream };
    checkChatTarget(content, body);
    const at = now(world);
    const text = `Here is what your cortel holds about “${body.question}”.`;
    const answer = {
      ...sampleAnswer(body.question, text, content, at),
      conversationId: body.conversationId ?? body.startConversation?.id ?? null,
      window: body.window
        ? { app: body.window.app, title: body.window.title, url: body.window.url, n: null }
        : null,
    };
    world.asks.unshift({ id: answer.id, question: body.question, found: answer.found, at: iso(at), personId: session.personId, cortelId: session.cortelId });
    didItem(world, session.personId, 'ask');
    if (script.end === 'done') keepTurn(world, content, body, body.question, answer);
    const line = script.separator === 'crlf' ? '\r\n' : '\n';
    return new Stream(async (out) => {
      for (const piece of script.deltas ?? piecesOf(text)) {
        await writeEvent(out, out.frame({ type: 'delta', text: piece }, line), script);
      }
      if (script.end === 'done') await writeEvent(out, out.frame({ type: 'done', answer }, line), script);
      if (script.end === 'error') {
        await writeEvent(out, out.frame({ type: 'error', message: script.errorMessage }, line), script);
      }
      if (script.end === 'not-json') await writeEvent(out, `data: not json${line}${line}`, script);
    });
  },

  askHistory: (call) => {
    const { personId, cortelId } = signedIn(call);
    const mine = call.world.asks.filter((ask) => ask.personId === personId && ask.cortelId === cortelId);
    return { asks: mine.map(({ id, question, found, at }) => ({ id, question, found, at })) };
  },

  transcribeVoice: ({ body, script }) => {
    const bytes = Buffer.from(body.contentBase64, 'base64');
    if (bytes.length === 0) throw refuse(400, 'empty_audio', 'That recording is empty.');
    // About 16 kB a second, the size of the quick bar's compressed speech.
    return { text: script?.words ?? 'This is a voice note.', durationMs: Math.round((bytes.length / 16_000) * 1000) };
  },
};
