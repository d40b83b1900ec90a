// Asking over the app controller: streamed answers, the conversation and failures.
import { describe, expect, test, vi } from 'vitest';
import type { Answer } from '../../api/records';
import { refused, type FakeClient } from '../../../tests/unit/fake-client';
import type { Thread } from './thread';
import { keepsEarlierPair } from './ask';
import { useController, uuid } from '../../../tests/unit/controller-rig';
import { gathered } from './ask';

vi.mock('../../kit/toast', () => import('../../../tests/unit/toast-record'));

const rig = useController();
const { controllerWith, said } = rig;

test('pieces that arrive in one turn of the event loop are handed on once, together; dropped ones never', async () => {
  const handed: string[] = [];
  const pieces = gathered((text) => handed.push(text));
  for (const piece of ['Lunch ', 'moves ', 'to noon.']) pieces.add(piece);
  await vi.waitFor(() => expect(handed).toEqual(['Lunch moves to noon.']));
  pieces.add('Stale');
  pieces.drop();
  pieces.add(' Ines agreed.');
  await vi.waitFor(() => expect(handed).toEqual(['Lunch moves to noon.', ' Ines agreed.']));
});

describe('asking', () => {
  /** An answer as the service gives it, kept in `conversationId`. */
  function answer(question: string, conversationId: string | null, text = 'April.'): Answer {
    return {
      id: crypto.randomUUID(),
      question,
      kind: 'answer',
      found: true,
      answer: text,
      citations: [],
      history: [],
      documents: [],
      saved: [],
      nearMisses: [],
      project: null,
      limitReached: false,
      window: null,
      logged: true,
      askedAt: rig.data.session.now,
      conversationId,
    };
  }

  function chatShell() {
    return controllerWith({ session: { ...rig.data.session, flags: { ...rig.data.session.flags, chat_shell: true } } });
  }

  test('an answer streams into the chat and starts the conversation; a question while one streams does nothing', async () => {
    const { fake, view } = chatShell();
    const conversation = view().thread!.conversationId;
    let finish: () => void = () => {};
    fake.asking = (question, onDelta) =>
      new Promise((resolve) => {
        onDelta('Ap');
        onDelta('ril.');
        finish = () => resolve(answer(question, conversation));
      });
    const asking = view().ask('When is the launch?');
    await view().ask('And the budget?');
    // Pieces that came together are drawn together, once the turn of the event loop is over.
    await vi.waitFor(() => expect(view().chat.find((entry) => entry.k === 'a')).toMatchObject({ streamed: 'April.', answer: null }));
    finish();
    await asking;
    expect(fake.named('ask').map((call) => call.args.body)).toEqual([
      expect.objectContaining({ question: 'When is the launch?', startConversation: { id: conversation, projectId: null } }),
    ]);
    expect(view().thread).toMatchObject({ conversationId: conversation, started: true });
    expect(view().asking).toBe(false);
  });

  test('stopping an answer takes the question back into the box', async () => {
    const { fake, view } = controllerWith();
    fake.asking = (_, __, ___, signal) => new Promise((_resolve, reject) => signal?.addEventListener('abort', () => reject(new Error('aborted'))));
    const asking = view().ask('Who owns the forecast?');
    view().stopAsk();
    await asking;
    expect(view().chat).toEqual([]);
    expect(view().prefill).toBe('Who owns the forecast?');
  });

  test('a taken conversation id is replaced by a fresh one, once', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { fake, view } = chatShell();
    const first = view().thread!.conversationId;
    let tries = 0;
    fake.asking = async (question, _, extra) => {
      tries += 1;
      const start = extra.startConversation as { id: string };
      if (start.id === first) throw refused(409, 'ask', 'conversation_exists', 'Taken.');
      return answer(question, start.id);
    };
    await view().ask('What did we decide?');
    expect(tries).toBe(2);
    expect(view().thread!.conversationId).not.toBe(first);
    expect(view().thread!.started).toBe(true);
  });

  test.each([
    ['an answer kept in the started chat stays, and the new pair follows it', true, true, 4],
    ['a failed answer in the chat is replaced', true, false, 2],
    ['without a chat the answer is replaced', false, true, 2],
  ])('asking again: %s', async (_, inChat, answered, entries) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { fake, view } = inChat ? chatShell() : controllerWith();
    let first = true;
    fake.asking = async (question, _onDelta, extra) => {
      const kept = (extra.startConversation as { id: string } | undefined)?.id ?? (extra.conversationId as string | undefined) ?? null;
      if (first && !answered) {
        first = false;
        throw refused(500, 'ask', 'oops', 'Try again.');
      }
      first = false;
      return answer(question, kept);
    };
    await view().ask('When is the launch?');
    const [question, reply] = view().chat;
    await view().ask('When is the launch?', { questionId: question!.id, answerId: reply!.id });
    expect(view().chat).toHaveLength(entries);
    expect(view().chat.at(-1)).toMatchObject({ k: 'a', answer: expect.objectContaining({ question: 'When is the launch?' }) });
  });

  test('an answer kept in another conversation is a failure of its own', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { fake, view } = chatShell();
    const elsewhere = uuid(99);
    fake.asking = async (question) => answer(question, elsewhere);
    await view().ask('What did we decide?');
    expect(view().chat.find((entry) => entry.k === 'a')).toMatchObject({
      failed: 'That didn’t work. Nothing was lost; try again.',
    });
  });

  test('the service hears the last four answered turns, each cut to 600 characters', async () => {
    const { fake, view } = controllerWith();
    const long = 'x'.repeat(700);
    fake.asking = async (question) => answer(question, null, long);
    for (const n of [1, 2, 3, 4, 5]) await view().ask(`Question ${n}`);
    const turns = (fake.named('ask').at(-1)!.args.body as { turns: { question: string; answer: string }[] }).turns;
    expect(turns.map((turn) => turn.question)).toEqual(['Question 1', 'Question 2', 'Question 3', 'Question 4']);
    expect(turns.every((turn) => turn.answer.length === 600)).toBe(true);
  });

  test.each([
    { error: refused(403, 'ask', 'project_not_visible'), text: 'You can no longer see this chat’s project. Start a new chat to keep asking.' },
    { error: refused(403, 'ask', 'not_available'), text: 'Reload to see the latest Quillon.' },
    { error: refused(429, 'ask', 'limit', 'You asked a lot today.'), text: 'You asked a lot today.' },
    { error: new TypeError('Failed to fetch'), text: 'Can’t reach Quillon. Check your connection, then try again.' },
    { error: new Error('odd'), text: 'That didn’t work. Nothing was lost; try again.' },
  ])('a failed question says "$text"', async ({ error, text }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { fake, view } = chatShell();
    fake.asking = async () => {
      throw error;
    };
    await view().ask('Anything?');
    expect(view().chat.find((entry) => entry.k === 'a')).toMatchObject({ failed: text });
  });
});

describe('which pair a retry keeps', () => {
  const answer = (conversationId: string | null) => ({ conversationId }) as never;
  const entry = (conversationId: string | null, extra = {}) => ({ id: 2, k: 'a' as const, question: 'q', answer: answer(conversationId), streamed: '', ...extra });
  const started: Thread = { conversationId: uuid(1), started: true, projectId: null };

  test.each([
    ['an answer kept in the started chat keeps the old pair', started, entry(uuid(1)), true],
    ['a chat not started yet replaces it', { ...started, started: false }, entry(uuid(1)), false],
    ['a failed answer replaces it', started, { ...entry(uuid(1)), answer: null, failed: 'x' }, false],
    ['an unkept answer replaces it', started, entry(null, { unkept: true }), false],
    ['an answer kept in another chat replaces it', started, entry(uuid(2)), false],
    ['no chat at all replaces it', null, entry(null), false],
  ])('%s', (_, thread, earlier, keeps) => {
    expect(keepsEarlierPair(thread, earlier)).toBe(keeps);
  });
});

