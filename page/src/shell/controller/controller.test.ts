// The app controller's rules, with the cortel's data as the loopback service serves it and a
// client whose answers each test writes.
import { afterEach, beforeAll, describe, expect, test, vi } from 'vitest';
import { appOf } from '../../api/catalogue';
import { makeClient } from '../../api/client';
import { desktopFetch, SESSION_KEY } from '../../api/desktop';
import type { Answer, Memory } from '../../api/records';
import type { ConnectOpener, WindowOutcome } from '../../features/apps/connect';
import { useLoopback } from '../../../tests/unit/loopback';
import { MemoryStore } from '../../../tests/unit/memory-store';
import { fakeClient, refused, type FakeClient } from '../../../tests/unit/fake-client';
import { type CortelData, loadCortel, shellGroup } from '../loader';
import { recordingCounters } from '../recording-counters';
import type { AppHost } from '../host';
import { makeController } from './controller';
import { LEAVING_MS } from './to-check';
import { SIGN_OUT_WAIT_MS } from './sign-out';

const toasts = vi.hoisted(() => [] as { kind: string; message: string }[]);
vi.mock('../../kit/toast', () => {
  const said = (kind: string) => (message: string) => void toasts.push({ kind, message });
  return { toast: Object.assign(said('message'), { success: said('success'), error: said('error'), dismiss: () => {} }) };
});

const loopback = useLoopback();
let data: CortelData;

beforeAll(async () => {
  const store = new MemoryStore();
  store.setItem(SESSION_KEY, await loopback.tokenFor());
  data = await loadCortel(makeClient({ baseUrl: loopback.apiUrl, fetch: desktopFetch(store) }));
});

afterEach(() => {
  toasts.length = 0;
  recordingCounters.recovery = 0;
  recordingCounters.meetingUploads = 0;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const said = () => toasts.map((entry) => entry.message);

/** A memory like the cortel's first, under another id. */
function memory(id: string): Memory {
  const first = data.memories[0]!;
  return { ...first, id };
}

const uuid = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;

function controllerWith(change: Partial<CortelData> = {}, host: AppHost = {}, opener?: ConnectOpener) {
  const fake = fakeClient();
  const reloads: CortelData[] = [];
  const controller = makeController({
    client: fake.client,
    data: { ...data, ...change },
    host,
    reload: (next) => reloads.push(next),
    ...(opener ? { opener } : {}),
    chatOpen: false,
  });
  return { fake, controller, store: controller.store, view: () => controller.view(controller.store.get()), reloads };
}

describe('To check', () => {
  const item = (id: string, reason: 'inferred' | 'conflict') => ({ ...data.checks[0]!, id, reason });

  test('a conflict kept sends "new", removed sends "old"; other items are kept or removed', async () => {
    vi.useFakeTimers();
    const checks = [item(uuid(1), 'conflict'), item(uuid(2), 'conflict'), item(uuid(3), 'inferred'), item(uuid(4), 'inferred')];
    const { fake, view } = controllerWith({ checks });
    for (const name of ['resolveConflict', 'keepReview', 'removeReview'] as const) fake.answer(name, () => ({}));
    await view().keep(uuid(1));
    await view().remove(uuid(2));
    await view().keep(uuid(3));
    await view().remove(uuid(4));
    expect(fake.calls.map((call) => [call.name, call.args.params?.id, call.args.body])).toEqual([
      ['resolveConflict', uuid(1), { keep: 'new' }],
      ['resolveConflict', uuid(2), { keep: 'old' }],
      ['keepReview', uuid(3), undefined],
      ['removeReview', uuid(4), undefined],
    ]);
  });

  test('a kept item animates out, then leaves its list with its toast; answering it twice sends once', async () => {
    vi.useFakeTimers();
    const { fake, view } = controllerWith({ checks: [item(uuid(1), 'inferred')] });
    fake.answer('keepReview', () => ({}));
    const kept = view().kept;
    const answering = view().keep(uuid(1));
    void view().keep(uuid(1));
    expect(view().leaving).toEqual([uuid(1)]);
    expect(view().kept).toBe(kept + 1);
    await answering;
    await vi.advanceTimersByTimeAsync(LEAVING_MS);
    expect(view().checks).toEqual([]);
    expect(view().leaving).toEqual([]);
    expect(said()).toEqual(['Kept. Your AI tools can use it now.']);
    expect(fake.named('keepReview')).toHaveLength(1);
  });

  test('a failed answer brings the entry back where it was, takes back the count and reads To check again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.useFakeTimers();
    const checks = [item(uuid(1), 'inferred'), item(uuid(2), 'inferred')];
    const { fake, view } = controllerWith({ checks });
    let refuse: (error: unknown) => void = () => {};
    fake.answer('keepReview', () => new Promise((_, reject) => (refuse = reject)));
    fake.answer('listReview', () => ({ items: checks, groups: [], conflicts: [], count: 2 }));
    const kept = view().kept;
    const answering = view().keep(uuid(1));
    await vi.advanceTimersByTimeAsync(LEAVING_MS);
    expect(view().checks.map((entry) => entry.id)).toEqual([uuid(2)]);
    refuse(refused(500, 'keepReview'));
    await answering;
    await vi.advanceTimersByTimeAsync(0);
    expect(view().checks.map((entry) => entry.id)).toEqual([uuid(1), uuid(2)]);
    expect(view().kept).toBe(kept);
    expect(said()).toEqual(['Kept. Your AI tools can use it now.', 'That didn’t work. It’s still in To check; try again.']);
    expect(fake.named('listReview')).toHaveLength(1);
  });

  test('keeping a group where two of five were removed keeps three and names the two', async () => {
    const group = shellGroup({ ...data.groups[0]!, id: uuid(10), items: [1, 2, 3, 4, 5].map((n) => memory(uuid(n))) });
    const { fake, view } = controllerWith({ groups: [group] });
    fake.answer('keepAllReview', () => ({}));
    await view().groupItem(uuid(10), 0, 'remove');
    await view().groupItem(uuid(10), 0, 'remove');
    const kept = view().kept;
    await view().keepAll(uuid(10));
    expect(fake.named('keepAllReview').map((call) => call.args)).toEqual([
      { params: { id: uuid(10) }, body: { except: [uuid(1), uuid(2)] } },
    ]);
    expect(view().kept).toBe(kept + 3);
    expect(view().groups).toEqual([]);
    expect(said()).toEqual(['Kept all 3. Your AI tools can use them now.']);
  });

  test('deciding the last item of a group sends the group once, and nothing when every item was removed', async () => {
    const groupOf = (id: number) => shellGroup({ ...data.groups[0]!, id: uuid(id), items: [memory(uuid(1)), memory(uuid(2))] });
    const { fake, view } = controllerWith({ groups: [groupOf(10), groupOf(11)] });
    fake.answer('keepAllReview', () => ({}));
    await view().groupItem(uuid(10), 0, 'keep');
    await view().groupItem(uuid(10), 0, 'remove');
    await view().groupItem(uuid(11), 0, 'remove');
    await view().groupItem(uuid(11), 0, 'remove');
    expect(fake.named('keepAllReview').map((call) => call.args)).toEqual([{ params: { id: uuid(10) }, body: { except: [uuid(2)] } }]);
    expect(view().toCheckCount).toBe(view().checks.length + view().removedFiles.length);
  });
});

describe('the guard', () => {
  const pending = (count: number | Error): AppHost => ({
    capture: {
      liveAudio: false,
      start: async () => {
        throw new Error('unused');
      },
      pending: async () => {
        if (count instanceof Error) throw count;
        return count;
      },
      held: async () => false,
      attach: async () => [],
    },
  });

  test.each([
    { name: 'a running recording', set: { phase: 'on' as const }, host: pending(0), said: 'Stop the recording before switching cortels.' },
    { name: 'a recording being worked on', set: { phase: 'processing' as const }, host: pending(0), said: 'Quillon is still working on your recording. Try switching cortels again when it is done.' },
    { name: 'a recovery', recovery: 1, host: pending(0), said: 'Quillon is finishing a recording from before it closed.' },
    { name: 'a meeting still uploading on the web', uploads: 1, host: {}, said: 'Quillon is still saving your last meeting. Keep this page open, and try switching cortels again when it is done.' },
    { name: 'a recording the desktop still saves', host: pending(2), said: 'Quillon is still saving your last recording. Try switching cortels again when it is done.' },
    { name: 'a desktop that cannot say', host: pending(new Error('no answer')), said: 'Quillon couldn’t check whether a recording is still being saved. Try switching cortels again.' },
  ])('$name keeps the cortel', async ({ set, recovery, uploads, host, said: sentence }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { fake, store, view } = controllerWith({}, host);
    if (set) store.set((state) => ({ rec: { ...state.rec, ...set } }));
    recordingCounters.recovery = recovery ?? 0;
    recordingCounters.meetingUploads = uploads ?? 0;
    await view().switchCortel(data.session.cortels[1]!.id);
    expect(said()).toEqual([sentence]);
    expect(fake.named('switchCortel')).toEqual([]);
  });

  test('adding a cortel while a recording is open throws the sentence for the dialog', async () => {
    const { view } = controllerWith();
    view().recordingControls.current = { stop: async () => {}, recordingId: null };
    await expect(view().addCortel('personal')).rejects.toThrow('Stop the recording before adding a cortel.');
  });
});

describe('signing out', () => {
  test('on the desktop the window leaves at once; a service that does not answer within 5 s is said', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.useFakeTimers();
    const steps: string[] = [];
    const host: AppHost = {
      signingOut: async () => void steps.push('signingOut'),
      signedOut: () => void steps.push('signedOut'),
      signOutAnswered: async (confirmed) => void steps.push(`answered ${confirmed}`),
    };
    const { fake, view } = controllerWith({}, host);
    fake.answer('signOut', () => new Promise(() => {}));
    const out = view().signOut();
    await vi.advanceTimersByTimeAsync(0);
    expect(steps).toEqual(['signingOut', 'signedOut']);
    await vi.advanceTimersByTimeAsync(SIGN_OUT_WAIT_MS);
    await out;
    expect(steps).toEqual(['signingOut', 'signedOut', 'answered false']);
    expect(said()).toEqual(['Signed out here. Quillon couldn’t reach the server, so you may still be signed in elsewhere.']);
  });

  test('a confirmed sign-out says nothing more', async () => {
    const answered: boolean[] = [];
    const host: AppHost = { signedOut: () => {}, signOutAnswered: async (confirmed) => void answered.push(confirmed) };
    const { fake, view } = controllerWith({}, host);
    fake.answer('signOut', () => ({ ok: true }));
    await view().signOut();
    expect(answered).toEqual([true]);
    expect(said()).toEqual([]);
  });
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
      askedAt: data.session.now,
      conversationId,
    };
  }

  function chatShell() {
    return controllerWith({ session: { ...data.session, flags: { ...data.session.flags, chat_shell: true } } });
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
    expect(view().chat.find((entry) => entry.k === 'a')).toMatchObject({ streamed: 'April.', answer: null });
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

describe('saving', () => {
  test('a saved note opens the chat; undoing it deletes it in the cortel before saying so', async () => {
    const { fake, view } = controllerWith();
    const saved = { memory: memory(uuid(7)), message: 'Saved.' };
    fake.answer('saveNote', () => saved);
    fake.answer('deleteMemory', () => ({ removed: 1 }));
    await view().saveNote('ines wants the forecast in pounds');
    expect(fake.named('saveNote')[0]!.args.body).toEqual({ text: 'Ines wants the forecast in pounds' });
    expect(view().chatOpen).toBe(true);
    const entry = view().chat.find((shown) => shown.k === 'saved')!;
    await view().undoSave(entry.id);
    expect(fake.named('deleteMemory')[0]!.args.params).toEqual({ id: uuid(7) });
    expect([view().saved, view().chat, said()]).toEqual([[], [], ['Undone']]);
  });

  test('Undo deletes the note of the entry pressed; a second press while it runs does nothing', async () => {
    const { fake, view } = controllerWith();
    const notes = [uuid(11), uuid(12)];
    let taken = 0;
    fake.answer('saveNote', () => ({ memory: memory(notes[taken++]!), message: 'Saved.' }));
    const waiting: (() => void)[] = [];
    fake.answer('deleteMemory', () => new Promise((resolve) => waiting.push(() => resolve({ removed: 1 }))));
    await view().saveNote('first note');
    await view().saveNote('second note');
    const [first, second] = view().chat.filter((shown) => shown.k === 'saved');
    const pressed = view().undoSave(first!.id);
    const again = view().undoSave(first!.id);
    await vi.waitFor(() => expect(waiting.length).toBeGreaterThan(0));
    for (const finish of waiting) finish();
    await Promise.all([pressed, again]);
    expect(fake.named('deleteMemory').map((call) => call.args.params)).toEqual([{ id: uuid(11) }]);
    expect(view().saved.map((note) => note.memory.id)).toEqual([uuid(12)]);
    expect(view().chat.map((shown) => shown.id)).toEqual([second!.id]);
    expect(said()).toEqual(['Undone']);
  });

  test('an empty note is not sent', async () => {
    const { fake, view } = controllerWith();
    await view().saveNote('   ');
    expect(fake.calls).toEqual([]);
    expect(said()).toEqual(['Nothing to save yet. Say or type the note itself, like “Ines wants the forecast in pounds.”']);
  });
});

describe('apps that sync', () => {
  test('an app that stays "syncing" for more than an hour is no longer followed', async () => {
    vi.useFakeTimers();
    const syncing = { ...data.connectors[0]!, status: 'syncing' as const };
    const { fake, view } = controllerWith({ connectors: [syncing] });
    fake.answer('listConnectors', () => ({ connectors: [syncing] }));
    const following = view().followSyncing();
    await vi.advanceTimersByTimeAsync(3_600_000 + 10_000);
    await following;
    const asked = fake.named('listConnectors').length;
    expect(asked).toBe(1200);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fake.named('listConnectors')).toHaveLength(asked);
  });

  test('an app that finished says how it went and brings its new groups', async () => {
    vi.useFakeTimers();
    const syncing = { ...data.connectors[0]!, status: 'syncing' as const, syncedAt: null };
    const { fake, view } = controllerWith({ connectors: [syncing], groups: [] });
    fake.answer('listConnectors', () => ({ connectors: [{ ...syncing, status: 'ok', syncedAt: data.session.now, items: '4 pages' }] }));
    const group = { ...data.groups[0]!, items: data.groups[0]!.items.map((item) => memory(item.id)) };
    fake.answer('listReview', () => ({ items: [], groups: [group], conflicts: [], count: 0 }));
    const following = view().followSyncing();
    await vi.advanceTimersByTimeAsync(3000);
    await following;
    expect(said()).toEqual([`${appOf(syncing.app).name} is up to date. 4 pages brought in.`]);
    expect(view().groups.map((group) => group.serverId)).toEqual([data.groups[0]!.id]);
  });

  test.each([
    { name: 'an app without a sign-in', app: 'drive', window: null, said: ['Google Drive is connected. Bringing it in…'], connected: true },
    { name: 'a signed-in app', app: 'notion', window: 'connect' as const, said: ['Notion is connected. Bringing it in…'], connected: true },
    { name: 'a closed sign-in window', app: 'notion', window: 'close' as const, said: [], connected: false },
    { name: 'a failed sign-in', app: 'slack', window: { type: 'denied', message: 'No' }, said: ['Slack didn’t connect. Try again.'], connected: false },
    {
      name: 'a failed sign-in to SharePoint',
      app: 'sharepoint',
      window: { type: 'denied', message: 'No' },
      said: ['SharePoint didn’t connect. SharePoint and Teams need a work or school Microsoft account.'],
      connected: false,
    },
  ])('connecting $name', async ({ app, window, said: sentences, connected }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const opened: string[] = [];
    const opener = async (token: string): Promise<WindowOutcome> => {
      opened.push(token);
      return window ?? 'close';
    };
    const { fake, store, view } = controllerWith({ connectors: [] }, {}, opener);
    store.set({ addOpen: true });
    const connector = { ...data.connectors[0]!, app, status: 'ok' as const };
    fake.answer('startConnectorSession', () => ({ session: window === null ? null : { token: 't-1', expiresAt: data.session.now } }));
    fake.answer('connectConnector', () => ({ connector, job: {} }));
    await view().connect(app);
    expect(opened).toEqual(window === null ? [] : ['t-1']);
    expect(said()).toEqual(sentences);
    expect(view().addOpen).toBe(false);
    expect(fake.named('connectConnector').map((call) => call.args.params)).toEqual(connected ? [{ id: app }] : []);
    expect(view().connectors.map((shown) => shown.app)).toEqual(connected ? [app] : []);
    expect(view().arrivals.map((arrival) => arrival.app)).toEqual(connected ? [app] : []);
  });

  test('updating an app names the app to the service and says how it went', async () => {
    const before = { ...data.connectors[0]!, status: 'ok' as const, syncedAt: null };
    const { fake, view } = controllerWith({ connectors: [before] });
    const after = { ...before, syncedAt: data.session.now, items: '4 pages' };
    fake.answer('syncConnector', () => ({ connector: after, job: {} }));
    await view().syncApp(before.app);
    const name = appOf(before.app).name;
    expect(fake.named('syncConnector').map((call) => call.args.params)).toEqual([{ id: before.app }]);
    expect(said()).toEqual([`Updating ${name}…`, `${name} is up to date. 4 pages brought in.`]);
    expect(view().connectors).toEqual([after]);
  });
});
