// The folder sync's own cost, over watched places kept in memory by the faked desktop program and
// a service that answers at once: a relisting of unchanged places holding 20,000 files (the time,
// and how many files it read: none is the target), and a first catch-up of 2,000 small text
// files (the time per file without the upload, and the page's heap after it). The catch-up time
// is what a person waits before a newly watched folder's first send.
//
//   cd page && npx tsx ../bench/folder_sync.mjs
import { fakeClient } from '../page/tests/unit/fake-client.ts';
import { MemoryStore } from '../page/tests/unit/memory-store.ts';
import { fakeFolder, fakeNative } from '../page/tests/unit/fake-native.ts';
import { makeNative } from '../page/src/bridge/native.ts';
import { base64Of } from '../page/src/kit/base64.ts';
import { contentSum, listingStamp } from '../page/src/sources/folder-files.ts';
import { FolderSync, LISTED_KEY, SENT_KEY } from '../page/src/sources/folder-sync.ts';

const PLACES = 10;
const PER_PLACE = 2000;

function rig() {
  const native = fakeNative('main');
  const folder = fakeFolder(native);
  const bridge = makeNative(native.transport, {
    userAgent: () => 'Linux', notificationPermission: () => null, requestNotificationPermission: async () => 'denied',
  });
  const fake = fakeClient();
  let uploads = 0;
  fake.answer('getSession', () => ({ flags: { folder_direct_uploads: false } }));
  fake.answer('uploadSource', () => {
    uploads += 1;
    return {};
  });
  const store = new MemoryStore();
  const make = () => new FolderSync(bridge, fake.client, store, {
    account: () => 'bench',
    uploads: null,
    onRedacted: () => {},
    consent: { gate: async () => ({ client: fake.client }), refused: () => null },
  });
  return { folder, store, make, uploads: () => uploads };
}

const note = (place, i) =>
  `# Note ${i} of ${place}\n\nMet with the team about the spring plan; next steps in the list below.\n- call back\n- send the draft\n`;

async function timed(run) {
  const start = process.hrtime.bigint();
  await run();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

async function catchUp(sync, places) {
  await sync.catchUp(new Set(places.map((place) => `folder:${place}`)));
  await sync.settled();
}

// A first catch-up of 2,000 small text files in one place.
{
  const r = rig();
  const place = '/home/bench/First';
  r.folder.place(place, 'folder');
  for (let i = 0; i < PER_PLACE; i++) r.folder.write(`${place}/note-${i}.md`, note(place, i));
  globalThis.gc?.();
  const ms = await timed(() => catchUp(r.make(), [place]));
  const heap = process.memoryUsage().heapUsed / 2 ** 20;
  console.log(`first catch-up of ${PER_PLACE} small text files: ${ms.toFixed(0)} ms, ${(ms / PER_PLACE).toFixed(2)} ms a file, ` +
    `${r.uploads()} sent, heap after ${heap.toFixed(1)} MiB`);
}

// Relisting unchanged places of 20,000 files in all (the program lists at most 2,000 a place).
{
  const r = rig();
  const places = Array.from({ length: PLACES }, (_, n) => `/home/bench/Place${n}`);
  for (const place of places) {
    r.folder.place(place, 'folder');
    for (let i = 0; i < PER_PLACE; i++) r.folder.write(`${place}/note-${i}.md`, note(place, i));
  }
  // As a sync that sent them all before left its maps.
  const sent = {};
  const listed = {};
  for (const [path, file] of r.folder.files) {
    sent[path] = contentSum(base64Of(file.bytes));
    listed[path] = listingStamp({ path, size: file.bytes.length, modifiedMs: file.modifiedMs });
  }
  r.store.setItem(SENT_KEY, JSON.stringify(sent));
  r.store.setItem(LISTED_KEY, JSON.stringify(listed));
  const ms = await timed(() => catchUp(r.make(), places));
  console.log(`relisting ${PLACES * PER_PLACE} unchanged files: ${ms.toFixed(0)} ms, ${r.folder.reads.length} files read, ${r.uploads()} sent`);
}
