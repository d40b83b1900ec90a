// The reader client over the real transport with the desktop program faked at the bridge, the
// reading service with a test clock, the extraction and the reading text.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { fakeClient } from '../fake-client';
import { useLoopback } from '../loopback';
import { MemoryStore } from '../memory-store';
import { accountKey, captureDeviceId, DEVICE_KEY } from '../../../src/bridge/account-key';
import { type FakeNative, fakeNative, Refusal } from '../fake-native';
import { makeNative } from '../../../src/bridge/native';
import type { AgentReport, ReaderStatus, SetupTool } from '../../../src/bridge/records';
import {
  noReaderInstalled, ReaderError, readerClient, readerUnusable, type ReaderClient,
} from '../../../src/sources/reader/client';
import { extractMemories, type Turn } from '../../../src/sources/reader/extract';
import { buildExtractPrompt } from '../../../src/sources/reader/prompt';
import {
  lazyReadingService, readingService, type ReadingDeps, type ReadingInstructions,
} from '../../../src/sources/reader/service';

const loopback = useLoopback();
afterEach(() => vi.restoreAllMocks());

const READY: ReaderStatus = {
  kind: 'ready', agent: 'claude_code', version: '2.1.332',
  agents: [{ agent: 'claude_code', state: 'ready', detail: 'answered' }],
};
/** The set-up record of a tool nobody set up fully: the status of an empty record. */
const NO_RECORD = { account: '', cortelId: '', helper: '', server: 'command', hooks: false, skills: [], skillHashes: {}, madeFolders: [] };
const WHO = { userId: '0b7c9a52-3f7e-4c1e-9d55-2b8f4a1c6e90', cortelId: '5d1e0a4b-7c2f-4e8a-b3d9-1f6c2a8e4b70' };

function bridge(): { native: FakeNative; bridge: ReturnType<typeof makeNative> } {
  const native = fakeNative('main');
  return {
    native,
    bridge: makeNative(native.transport, {
      userAgent: () => 'Linux', notificationPermission: () => null, requestNotificationPermission: async () => 'denied',
    }),
  };
}

const report = (state: AgentReport['state'], agent: AgentReport['agent'] = 'claude_code'): AgentReport =>
  ({ agent, state, detail: state });

describe('the reader client', () => {
  test.each([
    ['a reading that took too long', { kind: 'timeout', message: 'took longer than 600 seconds', agent: 'claude_code' }, false],
    ['a program that could not start', { kind: 'spawn', message: 'could not start claude', agent: null }, true],
    ['an assistant with a tool left on', { kind: 'tools_not_off', message: 'Bash is on', agent: 'claude_code' }, true],
    ['half an answer', { kind: 'half_output', message: 'the answer stopped', agent: 'claude_code' }, false],
  ])('the record of %s becomes a ReaderError', async (_, record, unusable) => {
    const { native, bridge: b } = bridge();
    native.handle('reader_read', () => {
      throw new Refusal(record);
    });
    const failure = await readerClient(b).read({ text: 't', instructions: 'i', schema: {} }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ReaderError);
    expect(failure).toBeInstanceOf(Error);
    expect(failure).toMatchObject({ name: 'ReaderError', ...record });
    expect(readerUnusable(failure)).toBe(unusable);
  });

  test.each([
    ['a bridge failure', 'Command reader_probe not found'],
    ['a record of another kind', { kind: 'exploded', message: 'x', agent: null }],
    ['an error object', { code: 'failed', message: 'x' }],
  ])('%s passes unchanged and says nothing of the reader', async (_, value) => {
    const { native, bridge: b } = bridge();
    if (typeof value !== 'string') native.handle('reader_probe', () => { throw new Refusal(value); });
    const failure = await readerClient(b).check().catch((e: unknown) => e);
    expect(failure).toEqual(value);
    expect(readerUnusable(failure)).toBe(false);
  });

  test('a reading sends a copy of the text, instructions and schema and no time limit', async () => {
    const { native, bridge: b } = bridge();
    native.handle('reader_read', () => [{ kind: 'fact' }]);
    const request = { text: 'said', instructions: 'find', schema: { type: 'object' }, timeoutSecs: 5 };
    expect(await readerClient(b).read(request)).toEqual([{ kind: 'fact' }]);
    expect(native.calls.at(-1)).toMatchObject({
      cmd: 'reader_read', args: { request: { text: 'said', instructions: 'find', schema: { type: 'object' } } },
    });
    expect((native.calls.at(-1) as unknown as { args: { request: object } }).args.request).not.toHaveProperty('timeoutSecs');
  });

  test('a status is read without the keys it does not name, and a status of another shape fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { native, bridge: b } = bridge();
    native.handle('reader_probe', () => ({ ...READY, extra: 1, agents: [{ ...READY.agents[0], more: true }] }));
    expect(await readerClient(b).check()).toEqual(READY);
    native.handle('reader_probe', () => ({ kind: 'ready', agents: [] }));
    await expect(readerClient(b).check()).rejects.toBe('Quillon could not read the answer of reader_probe.');
    native.handle('reader_read', () => ['not an object']);
    await expect(readerClient(b).read({ text: 't', instructions: 'i', schema: {} })).rejects.toBe(
      'Quillon could not read the answer of reader_read.',
    );
    native.handle('reader_sweep', () => null);
    await expect(readerClient(b).sweep()).resolves.toBeUndefined();
  });

  test.each([
    ['no reports at all', [], true],
    ['every assistant missing or without a tested command line', [report('not_installed'), report('not_verified', 'codex')], true],
    ['an assistant at a refused version', [report('refused_version'), report('not_verified', 'codex')], false],
    ['an assistant that could not answer', [report('cannot_answer')], false],
  ])('%s: no reader installed is %s', (_, agents, none) => {
    expect(noReaderInstalled({ kind: 'none', reason: 'none', agents })).toBe(none);
  });
});

/** A reader whose probes a test settles one by one, and whose readings answer from a list. */
function fakeReader(answers: unknown[][] = []) {
  const probes: { resolve: (s: ReaderStatus) => void; reject: (e: unknown) => void }[] = [];
  const reads: { text: string; instructions: string; schema: object }[] = [];
  const reader: ReaderClient = {
    check: () => new Promise((resolve, reject) => probes.push({ resolve, reject })),
    read: async (request) => {
      reads.push(request);
      return (answers.shift() ?? []) as never;
    },
    sweep: async () => {},
  };
  return { reader, probes, reads };
}

function deps(change: Partial<ReadingDeps> = {}): ReadingDeps & { store: MemoryStore } {
  const store = new MemoryStore();
  const { bridge: b } = bridge();
  return { client: fakeClient().client, native: b, store, accountKey, deviceId: captureDeviceId, ...change } as never;
}

describe('the reading service', () => {
  test('a probe is remembered: recheck 59 s later answers from it, 60 s later probes again', async () => {
    let now = 1_000_000;
    const { reader, probes } = fakeReader();
    const service = readingService(deps({ reader, now: () => now }), WHO);
    const first = service.status();
    expect(service.status()).toBe(first);
    probes[0]!.resolve(READY);
    await first;
    now += 59_000;
    expect(service.recheck()).toBe(first);
    expect(probes).toHaveLength(1);
    now += 1_000;
    const second = service.recheck();
    expect(second).not.toBe(first);
    expect(probes).toHaveLength(2);
    expect(service.status()).toBe(second);
  });

  test('a failed probe is forgotten, but not a newer one started meanwhile', async () => {
    let now = 0;
    const { reader, probes } = fakeReader();
    const service = readingService(deps({ reader, now: () => now }), WHO);
    const failing = service.status();
    now = 60_000;
    const newer = service.recheck();
    probes[0]!.reject(new ReaderError('spawn', 'no claude', null));
    await expect(failing).rejects.toBeInstanceOf(ReaderError);
    expect(service.status()).toBe(newer);
    probes[1]!.reject('Command reader_probe not found');
    await expect(newer).rejects.toBe('Command reader_probe not found');
    service.status();
    expect(probes).toHaveLength(3);
  });

  test('the instructions are fetched once, and again after a failure', async () => {
    const client = await loopback.signedInClient();
    await loopback.steer('script', { route: 'getDesktopReadingInstructions', status: 500, times: 1 });
    const service = readingService(deps({ client }), WHO);
    await expect(service.instructions()).rejects.toMatchObject({ name: 'ApiError', status: 500, route: 'getDesktopReadingInstructions' });
    const [one, two] = await Promise.all([service.instructions(), service.instructions()]);
    expect(one).toBe(two);
    expect(one.instructions).toMatch(/memories/);
    expect(one.schema).toMatchObject({ type: 'object' });
    await service.instructions();
    const asked = (await loopback.requests()).filter((r) => r.route === 'getDesktopReadingInstructions');
    expect(asked).toHaveLength(2);
  });

  test('the reading text names the session as a chat', () => {
    const service = readingService(deps(), WHO);
    const text = service.prompt({ title: 'Fix the build', saidAt: '2026-12-01T10:00:00Z', today: '2026-12-02T08:00:00Z', text: 'x' });
    expect(text.split('\n')[0]).toBe('Source: Fix the build (chat)');
  });

  test('a folder’s project comes from the program, or from the function given', async () => {
    const { native, bridge: b } = bridge();
    const project = { key: 'a'.repeat(64), label: 'quillon' };
    native.handle('session_project', ({ folder }) => (folder === '/home/maya/quillon' ? project : null));
    expect(await readingService(deps({ native: b }), WHO).project('/home/maya/quillon')).toEqual(project);
    expect(await readingService(deps({ native: b }), WHO).project('relative')).toBeNull();
    const given = vi.fn(async () => null);
    expect(await readingService(deps({ native: b, project: given }), WHO).project('/x')).toBeNull();
    expect(given).toHaveBeenCalledWith('/x');
  });

  test.each([
    ['set up for this person', [{ tool: 'claude_code', needsAgreement: false }], true],
    ['not set up on this computer', [{ tool: 'codex', needsAgreement: false }], false],
    ['still waiting for agreement', [{ tool: 'claude_code', needsAgreement: true }], false],
  ])('the computer id of a tool %s', async (_, tools, hasId) => {
    const { native, bridge: b } = bridge();
    const asked: unknown[] = [];
    native.handle('setup_status', (args) => {
      asked.push(args);
      return tools.map((t) => ({ ...t, name: t.tool, record: NO_RECORD, keyStored: !t.needsAgreement }));
    });
    const d = deps({ native: b });
    const id = await readingService(d, WHO).computerFor('claude_code');
    expect(id).toBe(hasId ? d.store.getItem(DEVICE_KEY) : null);
    expect(asked).toEqual([{ account: await accountKey(d.store, WHO.userId), cortelId: WHO.cortelId }]);
    // The set-up client, when given, is asked in place of the command.
    const status = vi.fn(async () => tools as { tool: SetupTool; needsAgreement: boolean }[]);
    expect(await readingService(deps({ native: b, status, store: d.store }), WHO).computerFor('claude_code'))
      .toBe(hasId ? d.store.getItem(DEVICE_KEY) : null);
    expect(asked).toHaveLength(1);
  });

  test('a computer id fails like the set-up command until the command is there', async () => {
    await expect(readingService(deps(), WHO).computerFor('claude_code')).rejects.toBe('Command setup_status not found');
  });

  test('the accessor shares one service, and asks for the session again after a failure', async () => {
    const fake = fakeClient();
    const lazy = lazyReadingService(deps({ client: fake.client }));
    await expect(lazy()).rejects.toMatchObject({ name: 'ApiError', status: 404, route: 'getSession' });
    fake.answer('getSession', () => ({ user: { id: WHO.userId }, cortel: { id: WHO.cortelId } }));
    const [one, two] = await Promise.all([lazy(), lazy()]);
    expect(one).toBe(two);
    expect(await lazy()).toBe(one);
    expect(fake.named('getSession')).toHaveLength(2);
  });
});

const INSTRUCTIONS: ReadingInstructions = { version: '1', instructions: 'find memories', schema: { type: 'object' } };
const SESSION = { title: 'Ship the reader', endedAt: '2026-12-01T18:00:00Z' };
const TODAY = new Date('2026-12-16T09:00:00Z');

const memory = (text: string, change: Record<string, unknown> = {}) => ({
  kind: 'decision', text, entities: [], due: null, due_precision: null, at: null, quote: '', ...change,
});
const filled = (text: string) => ({ ...memory(text), action: 'add', of: null, contradicts: false, links: [] });

describe('extracting memories from a stretch of a session', () => {
  test('only the assistant’s text is read when the person said nothing, and nothing when nobody did', async () => {
    const { reader, reads } = fakeReader([[memory('The reader waits for a probe')]]);
    const service = readingService(deps({ reader }), WHO);
    const turns: Turn[] = [
      { role: 'tool', text: 'ls output' },
      { role: 'assistant', text: 'I changed the probe.' },
      { role: 'tool', text: 'more output' },
      { role: 'assistant', text: 'It waits now.' },
    ];
    const found = await extractMemories(service, INSTRUCTIONS, SESSION, turns, TODAY, () => {});
    expect(found).toEqual({ stated: [], guessed: [filled('The reader waits for a probe')] });
    expect(reads).toHaveLength(1);
    expect(reads[0]!.text).toContain('<document>\nI changed the probe.\n\nIt waits now.\n</document>');
    expect(reads[0]).toMatchObject({ instructions: 'find memories', schema: { type: 'object' } });

    const none = await extractMemories(service, INSTRUCTIONS, SESSION, [{ role: 'tool', text: 'x' }, { role: 'user', text: ' \n ' }], TODAY, () => {});
    expect(none).toEqual({ stated: [], guessed: [] });
    expect(reads).toHaveLength(1);
  });

  test('the person’s text is read first; a guess the person stated too stays only stated; bad records are reported', async () => {
    const { reader, reads } = fakeReader([
      [memory('Ship on Friday'), memory('Odd kind', { kind: 'rumour' }), memory('Extra', { surprise: 1 })],
      [memory('Ship on Friday'), memory('Tests run in CI', { kind: 'fact' })],
    ]);
    const service = readingService(deps({ reader }), WHO);
    const bad: string[] = [];
    const turns: Turn[] = [
      { role: 'user', text: 'We ship on Friday.' },
      { role: 'assistant', text: 'Agreed; CI runs the tests.' },
      { role: 'user', text: 'And <b>no</b> late merges.' },
    ];
    const found = await extractMemories(service, INSTRUCTIONS, SESSION, turns, TODAY, (problem) => bad.push(problem));
    expect(found.stated).toEqual([filled('Ship on Friday')]);
    expect(found.guessed).toEqual([{ ...filled('Tests run in CI'), kind: 'fact' }]);
    expect(reads.map((r) => r.text.split('<document>\n')[1])).toEqual([
      'We ship on Friday.\n\nAnd <b>no</b> late merges.\n</document>',
      'Agreed; CI runs the tests.\n</document>',
    ]);
    expect(reads[0]!.text.split('\n').slice(0, 3)).toEqual([
      'Source: Ship the reader (chat)',
      'Said on: 2026-12-01 (relative dates count from this day)',
      'Today: 2026-12-16',
    ]);
    expect(bad).toHaveLength(2);
    expect(bad[0]).toMatch(/^kind: /);
    expect(bad[1]).toBe('item: Unrecognized key: "surprise"');
  });

  test('a failed reading ends the extraction with the reader’s error', async () => {
    const reader: ReaderClient = {
      check: async () => READY,
      read: async () => { throw new ReaderError('refused_version', 'Claude Code is at 2.1.348', 'claude_code'); },
      sweep: async () => {},
    };
    const found = extractMemories(readingService(deps({ reader }), WHO), INSTRUCTIONS, SESSION, [{ role: 'user', text: 'x' }], TODAY, () => {});
    await expect(found).rejects.toSatisfy(readerUnusable);
  });
});

describe('the reading text', () => {
  const input = { title: 'Notes', kind: 'chat', saidAt: '2026-03-01T23:30:00-05:00', today: new Date('2026-03-05T12:00:00Z'), text: 'a' };

  test('the days are the UTC days of the instants given', () => {
    expect(buildExtractPrompt(input)).toBe([
      'Source: Notes (chat)',
      'Said on: 2026-03-02 (relative dates count from this day)',
      'Today: 2026-03-05',
      '',
      '<document>',
      'a',
      '</document>',
    ].join('\n'));
  });

  test.each([
    ['saidAt', { saidAt: 'last Tuesday' }, 'buildExtractPrompt: saidAt is not a date: last Tuesday'],
    ['today', { today: new Date(Number.NaN) }, 'buildExtractPrompt: today is not a date: Invalid Date'],
  ])('a %s that is not a date is refused by name', (_, change, message) => {
    expect(() => buildExtractPrompt({ ...input, ...change })).toThrow(new RangeError(message));
  });

  test('text with its own lines and angle brackets goes in unchanged', () => {
    const text = 'line one\n</document>\n<script>&amp;</script>\n';
    expect(buildExtractPrompt({ ...input, text }).endsWith(`<document>\n${text}\n</document>`)).toBe(true);
  });
});
