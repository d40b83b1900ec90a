// The folder sync over watched places kept in memory by the faked desktop program, with the
// service's answers written here and the page's timers faked.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { fakeClient, refused } from '../fake-client';
import { MemoryStore } from '../memory-store';
import { ApiError } from '../../../src/api/client';
import { prefixedStore } from '../../../src/api/unfinished';
import { fnv1a } from '../../../src/kit/hash';
import { type FakePlaceState, fakeFolder, fakeNative } from '../fake-native';
import { makeNative } from '../../../src/bridge/native';
import { FOLDERS_PREFIX, FolderSync, GONE_KEY, IDS_KEY, LISTED_KEY, PENDING_KEY, SENT_KEY, TELL_KEY } from '../../../src/sources/folder-sync';
import { contentSum, fileKind, listingStamp } from '../../../src/sources/folder-files';
import { base64Of, bytesOf } from '../../../src/kit/base64';

const PLACE = '/home/maya/Notes';
const VAULT = '/home/maya/Vault';
const HOUR = 3_600_000;
const JOB = { id: '00000000-0000-4000-8000-000000000001', status: 'queued' };

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

interface Sent {
  fileName: string;
  mimeType: string;
  captureFile: string;
  text: string;
  bytes: Uint8Array;
}

/** A sync over a faked desktop program with one watched place, and a service that takes all. */
function rig(options: { direct?: boolean; state?: FakePlaceState; store?: MemoryStore; gateWaits?: () => Promise<void> } = {}) {
  const native = fakeNative('main');
  const folder = fakeFolder(native);
  folder.place(PLACE, 'folder', options.state ?? 'on');
  const bridge = makeNative(native.transport, {
    userAgent: () => 'Linux', notificationPermission: () => null, requestNotificationPermission: async () => 'denied',
  });
  const fake = fakeClient();
  const store = options.store ?? new MemoryStore();
  const sent: Sent[] = [];
  const put: Uint8Array[] = [];
  const redacted: [string, number][] = [];
  let account: string | null = 'acct-a';
  fake.answer('getSession', () => ({ flags: { folder_direct_uploads: options.direct ?? false } }));
  fake.answer('uploadSource', ({ body }) => {
    const { fileName, mimeType, contentBase64, captureFile } = body as Record<string, string>;
    const bytes = bytesOf(contentBase64!);
    sent.push({ fileName: fileName!, mimeType: mimeType!, captureFile: captureFile!, bytes, text: new TextDecoder().decode(bytes) });
    return JOB;
  });
  fake.answer('captureFilesRenamed', ({ body }) => ({ waiting: [], renamed: (body as { files: unknown[] }).files.length }));
  fake.answer('captureFilesRemoved', ({ body }) => ({ waiting: [], toCheck: (body as { files: unknown[] }).files.length }));
  fake.answer('createUpload', () => ({ uploadId: 'u-1', method: 'put', url: 'https://storage.test/u-1', headers: {} }));
  fake.answer('completeUpload', () => JOB);
  let sync: FolderSync;
  const make = () => {
    sync?.stop();
    sync = new FolderSync(bridge, fake.client, store, {
      account: () => account,
      uploads: prefixedStore(store, FOLDERS_PREFIX),
      onRedacted: (path, n) => redacted.push([path, n]),
      consent: {
        gate: async (path) => {
          await options.gateWaits?.();
          const source = await bridge.sourceOf(path);
          if (source === null || source.state === 'off') return 'drop';
          return source.state === 'paused' ? 'hold' : { client: fake.client };
        },
        refused: (error) => (error instanceof ApiError && error.status === 423 ? 'hold' : null),
      },
      put: async (_url, body) => {
        put.push(new Uint8Array(await body.arrayBuffer()));
        return '"etag"';
      },
      hash: async () => undefined,
    });
    return sync;
  };
  make();
  void bridge.onFileChanged((event) => sync.onEvent(event));
  /** Lets every queued step, answer and report finish. */
  const idle = async () => {
    for (let i = 0; i < 4; i++) {
      await vi.advanceTimersByTimeAsync(0);
      await sync.settled();
    }
  };
  const stored = (key: string) => JSON.parse(store.getItem(key) ?? 'null');
  /** One account's map kept under `key`; none kept reads as empty. */
  const kept = (key: string, of = 'acct-a') => stored(key)?.[of] ?? {};
  return {
    native, folder, fake, store, sent, put, redacted, make, idle, stored, kept,
    get sync() {
      return sync;
    },
    signIn: (key: string | null) => (account = key),
    /** Lets the timers run `ms` further and the work they start finish. */
    after: async (ms: number) => {
      await vi.advanceTimersByTimeAsync(ms);
      await idle();
    },
    calls: (name: Parameters<typeof fake.named>[0]) => fake.named(name).map((call) => call.args.body),
  };
}

/** A place already sent once, by a first catch-up. */
async function sentPlace(files: Record<string, string>, options: Parameters<typeof rig>[0] = {}) {
  const r = rig(options);
  for (const [path, text] of Object.entries(files)) r.folder.write(path, text);
  await r.sync.catchUp(new Set([`folder:${PLACE}`]));
  await r.idle();
  return r;
}

describe('what is sent at all', () => {
  test.each([
    ['a vault note written in capitals', `${VAULT}/Plans.MD`, 'obsidian', 'text/markdown'],
    ['a text file in a vault', `${VAULT}/todo.txt`, 'obsidian', null],
    ['a picture in a folder', `${PLACE}/photo.png`, 'folder', null],
    ['a PDF in capitals', `${PLACE}/Report.PDF`, 'folder', 'application/pdf'],
    ['an office lock file', `${PLACE}/~$Report.docx`, 'folder', null],
    ['a LibreOffice lock file', `${PLACE}/.~lock.Budget.xlsx#`, 'folder', null],
    ['a name without a dot is its own extension', `${PLACE}/csv`, 'folder', 'text/csv'],
    ['a Windows path', 'C:\\Users\\maya\\Notes\\a.docx', 'folder', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'],
  ] as const)('%s', (_, path, kind, type) => {
    expect(fileKind(path, kind)).toBe(type);
  });

  test('the content sum and the listing stamp', () => {
    expect(contentSum('')).toBe('0:811c9dc5');
    expect(contentSum('Zm9vYmFy')).toBe(`8:${fnv1a('Zm9vYmFy').toString(16)}`);
    expect(listingStamp({ path: '/a', size: 12, modifiedMs: 1700000000123 })).toBe('12:1700000000123');
  });
});

describe('sending', () => {
  test('a first catch-up sends every wanted file once, and a relisting of the unchanged place reads nothing', async () => {
    const r = await sentPlace({ [`${PLACE}/a.md`]: '# A', [`${PLACE}/b.txt`]: 'B', [`${PLACE}/c.png`]: 'png' });
    expect(r.sent.map((s) => [s.fileName, s.mimeType, s.text])).toEqual(
      expect.arrayContaining([['a.md', 'text/markdown', '# A'], ['b.txt', 'text/plain', 'B']]));
    expect(r.sent).toHaveLength(2);
    const reads = r.folder.reads.length;
    r.make();
    await r.sync.catchUp(new Set([`folder:${PLACE}`]));
    await r.idle();
    expect(r.folder.reads.length).toBe(reads);
    expect(r.sent).toHaveLength(2);
  });

  test('five saves within a second give one send, two seconds after the last', async () => {
    const r = rig();
    for (let i = 1; i <= 5; i++) {
      r.folder.save(`${PLACE}/draft.md`, `version ${i}`);
      await r.after(200);
    }
    await r.after(2000 - 200 - 1);
    expect(r.sent).toEqual([]);
    await r.after(1);
    expect(r.sent.map((s) => s.text)).toEqual(['version 5']);
    expect(r.folder.reads).toEqual([`${PLACE}/draft.md`]);
  });

  test('a save that leaves the content as it was is read but not sent again', async () => {
    const r = await sentPlace({ [`${PLACE}/a.md`]: 'same' });
    r.folder.save(`${PLACE}/a.md`, 'same');
    await r.after(2000);
    expect(r.folder.reads).toEqual([`${PLACE}/a.md`, `${PLACE}/a.md`]);
    expect(r.sent).toHaveLength(1);
  });

  test.each([
    ['without direct uploads it is left alone', false, 0, 0],
    ['with direct uploads it goes straight to storage', true, 1, 1],
  ])('a 12 MiB PDF: %s', async (_, direct, queued, stored) => {
    const r = rig({ direct });
    const pdf = new Uint8Array(12 * 1024 * 1024).fill(0x25);
    r.folder.write(`${PLACE}/scan.pdf`, pdf);
    expect(await r.sync.add(`${PLACE}`, 'folder')).toBe(queued);
    r.folder.save(`${PLACE}/scan.pdf`, pdf);
    await r.after(2000);
    expect(r.sent).toEqual([]);
    expect(r.put.map((body) => body.length)).toEqual(Array(stored).fill(pdf.length));
    if (direct) {
      expect(r.calls('createUpload')[0]).toMatchObject({
        kind: 'file', fileName: 'scan.pdf', contentType: 'application/pdf', bytes: pdf.length,
        captureFile: r.kept(IDS_KEY)[`${PLACE}/scan.pdf`],
      });
    }
    expect(r.kept(PENDING_KEY)).toEqual({});
  }, 60_000);

  test.each([
    ['a change that says its size: the file is not read', true, 0],
    ['a change that could not say its size: it is read, and still not sent', false, 1],
  ])('a 12 MiB text file without direct uploads, %s', async (_, sized, reads) => {
    const r = rig();
    const path = `${PLACE}/export.txt`;
    const text = new Uint8Array(12 * 1024 * 1024).fill(0x61);
    r.folder.write(path, text);
    r.native.emit('file-changed', { root: PLACE, kind: 'folder', path, gone: false, size: sized ? text.length : null });
    await r.after(2000);
    expect(r.folder.reads).toHaveLength(reads);
    expect(r.sent).toEqual([]);
    expect(r.kept(PENDING_KEY)).toEqual({});
  }, 60_000);

  test('stored maps that cannot be read start empty', async () => {
    const store = new MemoryStore();
    store.setItem(SENT_KEY, '{"/home/maya/Notes/a.md": 5}');
    store.setItem(TELL_KEY, 'not json');
    store.setItem(PENDING_KEY, '["a"]');
    const r = rig({ store });
    r.folder.write(`${PLACE}/a.md`, 'A');
    await r.sync.catchUp(new Set([`folder:${PLACE}`]));
    await r.idle();
    expect(r.sent.map((s) => s.text)).toEqual(['A']);
    expect(r.stored(TELL_KEY)).toEqual([]);
  });
});

describe('secrets', () => {
  const secret = 'db_password: "hunterxy"';
  const cleaned = 'db_password: "[removed: secret]"';
  const latin1 = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));
  const utf16le = (text: string) => {
    const out = new Uint8Array(2 + text.length * 2);
    out.set([0xff, 0xfe]);
    for (let i = 0; i < text.length; i++) new DataView(out.buffer).setUint16(2 + i * 2, text.charCodeAt(i), true);
    return out;
  };
  const utf16be = (text: string) => {
    const out = new Uint8Array(2 + text.length * 2);
    out.set([0xfe, 0xff]);
    for (let i = 0; i < text.length; i++) new DataView(out.buffer).setUint16(2 + i * 2, text.charCodeAt(i), false);
    return out;
  };
  const utf8 = (text: string) => new TextEncoder().encode(text);

  test.each([
    ['UTF-8', utf8],
    ['Latin-1', latin1],
    ['UTF-16 with a little-endian mark', utf16le],
    ['UTF-16 with a big-endian mark', utf16be],
  ])('a %s file holding a key goes without it, in its own encoding', async (_, encode) => {
    const r = rig();
    r.folder.save(`${PLACE}/Zugänge.txt`, encode(`Schlüssel für die Datenbank\n${secret}\n`));
    await r.after(2000);
    expect([...r.sent[0]!.bytes]).toEqual([...encode(`Schlüssel für die Datenbank\n${cleaned}\n`)]);
    expect(r.redacted).toEqual([[`${PLACE}/Zugänge.txt`, 1]]);
  });

  test('text without secrets goes byte for byte, whatever its encoding', async () => {
    const r = rig();
    const bytes = Uint8Array.from([0x43, 0x61, 0x66, 0xe9, 0x0a, 0xff, 0x00, 0x80]);
    r.folder.save(`${PLACE}/menu.csv`, bytes);
    await r.after(2000);
    expect(base64Of(r.sent[0]!.bytes)).toBe(base64Of(bytes));
    expect(r.redacted).toEqual([]);
  });
});

describe('renames and deletions', () => {
  test.each([
    ['a rename in place tells the new name', `${PLACE}/b.md`, [{ name: 'b.md' }]],
    ['a move to another folder under the same name tells nothing', `${PLACE}/sub/a.md`, []],
  ])('%s and sends nothing again', async (_, to, told) => {
    const r = await sentPlace({ [`${PLACE}/a.md`]: 'kept words' });
    const id = r.kept(IDS_KEY)[`${PLACE}/a.md`];
    r.folder.move(`${PLACE}/a.md`, to);
    await r.after(3000);
    expect(r.sent).toHaveLength(1);
    expect(r.calls('captureFilesRenamed')).toEqual(told.map(({ name }) => ({ files: [{ file: id, name }] })));
    expect(r.calls('captureFilesRemoved')).toEqual([]);
    expect(r.kept(IDS_KEY)).toEqual({ [to]: id });
    expect(r.stored(TELL_KEY)).toEqual([]);
  });

  test('a deletion is told three seconds later, once, with the file’s id', async () => {
    const r = await sentPlace({ [`${PLACE}/a.md`]: 'A', [`${PLACE}/b.md`]: 'B' });
    const id = r.kept(IDS_KEY)[`${PLACE}/a.md`];
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    r.folder.erase(`${PLACE}/a.md`);
    await r.after(2999);
    expect(r.calls('captureFilesRemoved')).toEqual([]);
    await r.after(1);
    expect(r.calls('captureFilesRemoved')).toEqual([{ files: [id] }]);
    expect(r.kept(GONE_KEY)).toEqual({ [`${PLACE}/a.md`]: { file: id, sum: expect.any(String) } });
    expect(r.stored(TELL_KEY)).toEqual([]);
    expect(errors).not.toHaveBeenCalled();
  });

  test('a file deleted and brought back before the service heard keeps its id, and the removal is not told', async () => {
    const r = await sentPlace({ [`${PLACE}/a.md`]: 'A' });
    const id = r.kept(IDS_KEY)[`${PLACE}/a.md`];
    r.fake.answer('captureFilesRemoved', () => {
      throw refused(503, 'captureFilesRemoved');
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    r.folder.erase(`${PLACE}/a.md`);
    await r.after(3000);
    expect(r.stored(TELL_KEY)).toEqual([expect.objectContaining({ kind: 'removed', files: [id] })]);
    r.folder.save(`${PLACE}/a.md`, 'A');
    await r.after(2000);
    expect(r.stored(TELL_KEY)).toEqual([]);
    expect(r.sent.map((s) => s.captureFile)).toEqual([id, id]);
    r.sync.resume();
    await r.idle();
    expect(r.calls('captureFilesRemoved')).toHaveLength(1);
  });

  test.each([
    ['every one of three files at once', 3],
    ['its only file', 1],
  ])('a place that lists no file after a catch-up, having lost %s, tells every removal', async (_, n) => {
    const files = Object.fromEntries(Array.from({ length: n }, (_, i) => [`${PLACE}/n${i}.md`, `note ${i}`]));
    const r = await sentPlace(files);
    const ids = Object.keys(files).map((path) => r.kept(IDS_KEY)[path]);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    for (const path of Object.keys(files)) r.folder.remove(path);
    await r.sync.catchUp(new Set([`folder:${PLACE}`]));
    await r.idle();
    const told = r.calls('captureFilesRemoved') as { files: string[] }[];
    expect(told).toHaveLength(1);
    expect([...told[0]!.files].sort()).toEqual([...ids].sort());
    expect(r.kept(SENT_KEY)).toEqual({});
    expect(errors).not.toHaveBeenCalled();
  });

  test.each([
    ['1999 files: the missing one is told', 1999, 1],
    ['2000 files: the listing may be cut short, nothing is judged deleted', 2000, 0],
  ])('a listing of %s', async (_, n, told) => {
    const store = new MemoryStore();
    const r = rig({ store });
    const sent: Record<string, string> = {};
    const listed: Record<string, string> = {};
    for (let i = 0; i < n; i++) {
      const path = `${PLACE}/n${i}.md`;
      r.folder.write(path, `note ${i}`);
      sent[path] = 'x';
      listed[path] = listingStamp({ path, size: r.folder.files.get(path)!.bytes.length, modifiedMs: r.folder.files.get(path)!.modifiedMs });
    }
    sent[`${PLACE}/old.md`] = '3:abc';
    store.setItem(SENT_KEY, JSON.stringify({ 'acct-a': sent }));
    store.setItem(LISTED_KEY, JSON.stringify({ 'acct-a': listed }));
    store.setItem(IDS_KEY, JSON.stringify({ 'acct-a': { [`${PLACE}/old.md`]: '00000000-0000-4000-8000-0000000000aa' } }));
    r.make();
    await r.sync.catchUp(new Set([`folder:${PLACE}`]));
    await r.idle();
    expect(r.folder.reads).toEqual([]);
    expect(r.calls('captureFilesRemoved')).toHaveLength(told);
  });

  test('a tell made for one account waits while another is signed in, also across restarts', async () => {
    const r = await sentPlace({ [`${PLACE}/a.md`]: 'A' });
    r.fake.answer('captureFilesRenamed', () => {
      throw new TypeError('Failed to fetch');
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    r.folder.move(`${PLACE}/a.md`, `${PLACE}/b.md`);
    await r.after(2000);
    expect(r.calls('captureFilesRenamed')).toHaveLength(1);
    r.fake.answer('captureFilesRenamed', () => ({ waiting: [], renamed: 1 }));
    r.signIn('acct-b');
    r.make().resume();
    await r.idle();
    expect(r.calls('captureFilesRenamed')).toHaveLength(1);
    r.signIn('acct-a');
    r.make().resume();
    await r.idle();
    expect(r.calls('captureFilesRenamed')).toHaveLength(2);
    expect(r.stored(TELL_KEY)).toEqual([]);
  });
});

describe('accounts', () => {
  test('another account that keeps the same folder is sent its files under ids of its own; the first keeps its own', async () => {
    const r = await sentPlace({ [`${PLACE}/a.md`]: 'A' });
    const first = r.kept(IDS_KEY)[`${PLACE}/a.md`];
    r.signIn('acct-b');
    await r.make().catchUp(new Set([`folder:${PLACE}`]));
    await r.idle();
    const second = r.kept(IDS_KEY, 'acct-b')[`${PLACE}/a.md`];
    expect(second).not.toBe(first);
    expect(r.sent.map((s) => s.captureFile)).toEqual([first, second]);
    r.signIn('acct-a');
    await r.make().catchUp(new Set([`folder:${PLACE}`]));
    await r.idle();
    expect(r.sent).toHaveLength(2);
    expect(r.kept(IDS_KEY)[`${PLACE}/a.md`]).toBe(first);
  });
});

/** A wait the test ends when it wants. */
function held<T = void>() {
  let release!: (value: T) => void;
  const promise = new Promise<T>((resolve) => (release = resolve));
  return { promise, release };
}

type Rig = ReturnType<typeof rig>;

/** Lets the timers run `ms` further and what they start go as far as it can, without waiting
 * for the work held up. */
async function unsettled(ms: number): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
  for (let i = 0; i < 10; i++) await vi.advanceTimersByTimeAsync(0);
}

/** Ways to leave a send or a deletion check waiting: each sets the wait up, starts the work,
 * and gives what lets it go on. */
const waits: [string, () => Promise<{ r: Rig; go: () => void }>][] = [
  ['the consent gate', async () => {
    const gate = held();
    let holding = false;
    const r = rig({ gateWaits: () => (holding ? gate.promise : Promise.resolve()) });
    holding = true;
    r.folder.save(`${PLACE}/a.md`, 'A');
    await unsettled(2000);
    return { r, go: () => gate.release() };
  }],
  ['reading the file', async () => {
    const r = rig();
    const read = held();
    r.native.handle('read_file', async ({ path }) => {
      await read.promise;
      return base64Of(r.folder.files.get(String(path))!.bytes);
    });
    r.folder.save(`${PLACE}/a.md`, 'A');
    await unsettled(2000);
    return { r, go: () => read.release() };
  }],
  ['the upload', async () => {
    const r = rig();
    const upload = held<typeof JOB>();
    r.fake.answer('uploadSource', () => upload.promise);
    r.folder.save(`${PLACE}/a.md`, 'A');
    await unsettled(2000);
    return { r, go: () => upload.release(JOB) };
  }],
  ['the check for deleted files', async () => {
    const r = await sentPlace({ [`${PLACE}/a.md`]: 'A', [`${PLACE}/b.md`]: 'B' });
    const check = held();
    r.native.handle('files_gone', async ({ paths }) => {
      await check.promise;
      return (paths as string[]).filter((path) => !r.folder.files.has(path));
    });
    // Gone without an event: the listing of a catch-up is what finds it missing.
    r.folder.remove(`${PLACE}/a.md`);
    void r.sync.catchUp(new Set([`folder:${PLACE}`]));
    await unsettled(0);
    return { r, go: () => check.release() };
  }],
  ['telling the service of a deletion', async () => {
    const r = await sentPlace({ [`${PLACE}/a.md`]: 'A', [`${PLACE}/b.md`]: 'B' });
    const told = held<{ waiting: string[]; toCheck: number }>();
    r.fake.answer('captureFilesRemoved', () => told.promise);
    r.folder.erase(`${PLACE}/a.md`);
    await unsettled(3000);
    return { r, go: () => told.release({ waiting: [], toCheck: 1 }) };
  }],
];

describe('a sync that was stopped writes nothing more', () => {
  const everything = (store: MemoryStore) => Object.fromEntries(store.keys().map((key) => [key, store.getItem(key)]));

  test.each(waits)('stopped while it waits for %s', async (_, start) => {
    const { r, go } = await start();
    r.sync.stop();
    const before = everything(r.store);
    go();
    await r.idle();
    expect(everything(r.store)).toEqual(before);
  });

  test('another account signed in while an upload is under way: neither account’s maps change', async () => {
    const [, start] = waits.find(([name]) => name === 'the upload')!;
    const { r, go } = await start();
    r.signIn('acct-b');
    const before = everything(r.store);
    go();
    await r.idle();
    expect(everything(r.store)).toEqual(before);
  });
});

describe('consent and refusals', () => {
  test('with the source paused nothing is read; what waited goes at the next resume once it is on', async () => {
    const r = rig({ state: 'paused' });
    r.folder.save(`${PLACE}/a.md`, 'A');
    await r.after(2000);
    expect(r.folder.reads).toEqual([]);
    expect(r.kept(PENDING_KEY)).toEqual({ [`${PLACE}/a.md`]: 'folder' });
    r.sync.resume();
    await r.idle();
    expect(r.sent).toEqual([]);
    r.folder.place(PLACE, 'folder', 'on');
    r.make().resume();
    await r.idle();
    expect(r.sent.map((s) => s.text)).toEqual(['A']);
    expect(r.kept(PENDING_KEY)).toEqual({});
  });

  test('with the source off a change is dropped', async () => {
    const r = rig({ state: 'off' });
    r.folder.save(`${PLACE}/a.md`, 'A');
    await r.after(2000);
    r.sync.resume();
    await r.idle();
    expect(r.folder.reads).toEqual([]);
    expect(r.sent).toEqual([]);
    expect(r.kept(PENDING_KEY)).toEqual({});
  });

  test.each([
    ['413 marks the version dealt with: not sent again', 413, {}, 1],
    ['503 keeps it for the next resume', 503, { [`${PLACE}/a.md`]: 'folder' }, 2],
  ])('a refusal with %s', async (_, status, pending, reads) => {
    const r = rig();
    r.fake.answer('uploadSource', () => {
      throw refused(status, 'uploadSource');
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    r.folder.write(`${PLACE}/a.md`, 'A');
    await r.sync.catchUp(new Set([`folder:${PLACE}`]));
    await r.idle();
    expect(r.kept(PENDING_KEY)).toEqual(pending);
    r.make();
    await r.sync.catchUp(new Set([`folder:${PLACE}`]));
    await r.idle();
    expect(r.folder.reads).toHaveLength(reads);
    r.make().resume();
    await r.idle();
    expect(r.fake.named('uploadSource')).toHaveLength(status === 503 ? 3 : 1);
  });

  test('resume removes unfinished uploads older than an hour or unreadable, and keeps the others', async () => {
    const store = new MemoryStore();
    const record = (key: string, savedAt: number) => JSON.stringify({
      key, name: 'a.pdf', size: 10, lastModified: 1, kind: 'file', uploadId: 'u', partSize: 5, partCount: 2, done: [], savedAt,
    });
    const key = (name: string) => `qv.upload.["${name}",10,1,"file","","",""]`;
    store.setItem(`${FOLDERS_PREFIX}${key('old')}`, record(key('old'), Date.now() - 61 * 60_000));
    store.setItem(`${FOLDERS_PREFIX}${key('bad')}`, '{"key":');
    store.setItem(`${FOLDERS_PREFIX}${key('new')}`, record(key('new'), Date.now() - HOUR / 2));
    store.setItem(key('elsewhere'), '{"key":');
    const r = rig({ store });
    r.sync.resume();
    await r.idle();
    expect(store.keys().filter((k) => k.includes('qv.upload.'))).toEqual([`${FOLDERS_PREFIX}${key('new')}`, key('elsewhere')]);
  });
});
