// Benchmark: a 2-hour meeting's 240 chunks of 30 s (about 240 KB each, 64 kbit/s AAC) through the
// page's uploader to the loopback service, as the recorder sends them: each chunk as it comes,
// acknowledged once the service has it. Prints the time per chunk and the JS heap: the peak must
// stay near the start, since a part that was sent is not kept.
//   cd page && node --expose-gc --import tsx ../bench/meeting-upload.mjs
import { startFakeService } from '../tests/fake-service/service.ts';

const service = await startFakeService({ log: () => {} });
// The page's build names the service; here it is the loopback one, named before the page's
// modules are read.
globalThis.__QV_SERVICE__ = { api: service.apiUrl, aiToolHost: '127.0.0.1', downloads: '', updaterPublicKey: '' };
const { desktopFetch } = await import('../page/src/api/desktop.ts');
const { makeClient } = await import('../page/src/api/client.ts');
const { chunkBody } = await import('../page/src/domain/recording/bodies.ts');
const { uploader } = await import('../page/src/domain/recording/uploader.ts');

const CHUNKS = Number(process.env.BENCH_CHUNKS ?? 240);
const CHUNK_BYTES = 240_000;

const tokens = new Map();
const store = {
  getItem: (key) => tokens.get(key) ?? null,
  setItem: (key, value) => void tokens.set(key, value),
  removeItem: (key) => void tokens.delete(key),
};
const client = makeClient({ baseUrl: service.apiUrl, surface: 'desktop', fetch: desktopFetch(store) });
await client.call('signIn', { body: { email: 'maya@example.com' } });
const { recording } = await client.call('startRecording', { body: { surface: 'desktop', consent: true, noticeSent: true } });

/** One chunk's base64, made fresh each time as the capture channel delivers it. */
function chunkOf(seq) {
  const bytes = Buffer.alloc(CHUNK_BYTES, seq % 251);
  return { index: seq, mediaType: 'audio/mp4', base64: bytes.toString('base64'), last: seq === CHUNKS - 1 };
}

let acknowledged = 0;
const upload = uploader(client, recording.id, async () => void (acknowledged += 1));
globalThis.gc?.();
const heapAtStart = process.memoryUsage().heapUsed;
let heapPeak = heapAtStart;
const started = performance.now();
for (let seq = 0; seq < CHUNKS; seq++) {
  await upload.send(seq, chunkBody(chunkOf(seq)));
  heapPeak = Math.max(heapPeak, process.memoryUsage().heapUsed);
}
await upload.flush();
const elapsed = performance.now() - started;
globalThis.gc?.();
const heapAtEnd = process.memoryUsage().heapUsed;
await service.close();

const mb = (bytes) => (bytes / 1024 / 1024).toFixed(1);
console.log(`chunks sent and acknowledged: ${acknowledged} of ${CHUNKS} (${mb(CHUNKS * CHUNK_BYTES)} MB of audio)`);
console.log(`time per chunk: ${(elapsed / CHUNKS).toFixed(2)} ms (total ${(elapsed / 1000).toFixed(2)} s)`);
console.log(`JS heap: ${mb(heapAtStart)} MB at the start, ${mb(heapPeak)} MB at the peak, ${mb(heapAtEnd)} MB at the end`);
