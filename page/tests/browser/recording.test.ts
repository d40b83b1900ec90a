// A meeting's way to the service in a real browser engine over real HTTP: its parts, its stop
// while the network comes and goes, and following it into notes when the event stream breaks.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { type FakeService, startFakeService } from '../../../tests/fake-service/service';
import type { SpeechTake } from '../../../tests/fake-service/world';
import { inspectJson, requestsOf, steer as steerService } from '../fake-service/talk';
import { closeAll, type FixtureSite, launchChromium, serveFixture } from './harness';

let service: FakeService;
let site: FixtureSite;
let browser: Browser;
let context: BrowserContext;
let page: Page;

const steer = (what: string, body: unknown, method = 'POST') => steerService(service.apiUrl, what, body, method);
const routed = (route: string) => requestsOf(service.apiUrl, route);

beforeAll(async () => {
  service = await startFakeService({ log: () => {} });
  site = await serveFixture('recording.html', {
    __QV_SERVICE__: { api: service.apiUrl, aiToolHost: '127.0.0.1', downloads: `${service.apiUrl}/downloads`, updaterPublicKey: '' },
  });
  browser = await launchChromium();
  context = await browser.newContext();
  page = await context.newPage();
  await page.goto(site.url);
});

afterAll(() => closeAll(context, browser, site, service));

beforeEach(async () => {
  await steer('reset', {});
  await steer('settings', { transcribeMs: 300 }, 'PATCH');
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.waitForFunction(() => window.rec !== undefined);
  await page.evaluate(() => window.rec.client.call('signIn', { body: { email: 'maya@example.com' } }));
});

/** Starts a meeting and sends parts of these sizes (part n has size sizes[n]), in the given order. */
function recordParts(sizes: number[], order: number[]) {
  return page.evaluate(
    async ({ sizes, order }) => {
      const { rec } = window;
      const id = await rec.startMeeting();
      const handle = rec.handleOf(id);
      await Promise.all(
        order.map((seq) => handle.uploader.send(seq, rec.chunkBody({ mediaType: 'audio/mp4', base64: rec.audio(sizes[seq]!, seq) }))),
      );
      Object.assign(window, { handle });
      return id;
    },
    { sizes, order },
  );
}

const finish = () =>
  page.evaluate(async () => {
    const { rec } = window;
    const handle = (window as unknown as { handle: ReturnType<typeof window.rec.handleOf> }).handle;
    await rec.finishMeeting(rec.client, handle, { afterReload: false, openNote: true, canReattach: true }, rec.reports as never);
    return rec.log;
  });

test('each part reaches the service as raw bytes of its type under its own number, and is acknowledged', async () => {
  const id = await recordParts([1000, 2000, 3000], [2, 0, 1]);
  const puts = await routed('uploadRecordingChunk');
  expect(
    puts.map((put) => [put.method, put.path, put.body]).sort((a, b) => String(a[1]).localeCompare(String(b[1]))),
  ).toEqual([0, 1, 2].map((seq) => ['PUT', `/v1/recordings/${id}/chunks/${seq}`, { bytes: (seq + 1) * 1000, contentType: 'audio/mp4' }]));
  expect(service.world.recordings.get(id)?.chunks).toEqual(new Map([[0, 1000], [1, 2000], [2, 3000]]));
  expect((await page.evaluate(() => window.rec.log)).sort()).toEqual(['ack 0', 'ack 1', 'ack 2']);
});

test('a meeting is followed into notes across an event stream cut in the middle of an event', async () => {
  const id = await recordParts([500], [0]);
  await steer('script', { route: 'recordingEvents', stream: { end: 'error', split: true }, times: 5 });
  const log = await finish();
  expect(log).toEqual(['ack 0', 'handed over true', `note ${id}`, 'bar cleared', `go #/meeting/${id}`]);
  expect((await routed('recordingEvents')).length).toBeGreaterThanOrEqual(2);
});

test('a stream the service refuses gives way to asking once a second until the notes exist', async () => {
  const id = await recordParts([500], [0]);
  await steer('script', { route: 'recordingEvents', status: 503, times: 5 });
  const log = await finish();
  expect(log.slice(-2)).toEqual(['bar cleared', `go #/meeting/${id}`]);
  expect(await routed('recordingEvents')).toHaveLength(1);
  expect((await routed('getRecording')).length).toBeGreaterThanOrEqual(1);
});

test('a stop that failed while offline is tried again as soon as the browser is back online', async () => {
  const id = await recordParts([500], [0]);
  await context.setOffline(true);
  const finishing = finish();
  await page.waitForFunction(() => window.rec.log.includes('handed over false'));
  const back = Date.now();
  await context.setOffline(false);
  const log = await finishing;
  // The schedule's first pause is 30 s: coming back online cut it short.
  expect(Date.now() - back).toBeLessThan(10_000);
  expect(log).toEqual(['ack 0', 'handed over false', 'bar cleared', 'handed over true', `note ${id}`, 'bar cleared', `go #/meeting/${id}`]);
  expect(await routed('stopRecording')).toHaveLength(1);
});

test('a voice note of two parts is read as one file, and its words come back trimmed', async () => {
  await steer('script', { route: 'transcribeVoice', words: '  Call Ana about the launch.\n' });
  const words = await page.evaluate(() => {
    const { rec } = window;
    const part = (index: number, size: number) => ({ index, mediaType: 'audio/aac', base64: rec.audio(size, index * 7), last: index === 1 });
    return rec.transcribe([part(0, 3000), part(1, 1000)], rec.client);
  });
  expect(words).toBe('Call Ana about the launch.');
  const [request] = await routed('transcribeVoice');
  const body = request?.body as { fileName: string; mimeType: string; contentBase64: string };
  expect([body.fileName, body.mimeType]).toEqual(['voice.aac', 'audio/aac']);
  const expected = Buffer.concat([0, 1].map((seq) => Buffer.from(Array.from({ length: seq === 0 ? 3000 : 1000 }, (_, i) => (seq * 7 + i) % 256))));
  expect(Buffer.from(body.contentBase64, 'base64').equals(expected)).toBe(true);
});

// Live text over the loopback service's speech socket: takes rotate by the audio that went
// through them, and a socket the service drops is replaced with the last seconds sent again, so
// that no audio is missing from what the service heard.
describe('live text', () => {
  const takes = async () => (await inspectJson<{ takes: SpeechTake[] }>(service.apiUrl, 'speech')).takes;

  beforeEach(async () => {
    await steer('settings', { flags: { live_meeting_transcript: true } }, 'PATCH');
    await page.evaluate(async () => window.rec.startLive(await window.rec.startMeeting()));
  });

  /** The start of every 100 ms frame of the first `seconds`. */
  const frames = (seconds: number) => Array.from({ length: seconds * 10 }, (_, n) => n * 100);

  /** Every frame the service heard, over all takes, each once. */
  const heard = (all: SpeechTake[]) => [...new Set(all.flatMap((take) => take.audio))].sort((a, b) => a - b);

  test('180 s of audio pushed fast goes through a new take each 45 s; only the first is first, and nothing is missing', async () => {
    await page.evaluate(() => window.rec.speak(0, 180, 40));
    await page.evaluate(() => window.rec.live.client!.stop());
    const all = await takes();
    expect(all.length).toBeGreaterThanOrEqual(4);
    expect(all.map((take) => [take.first, take.rotation])).toEqual([[true, false], ...all.slice(1).map(() => [false, true])]);
    expect(heard(all)).toEqual(frames(180));
    expect(all.every((take) => take.ended)).toBe(true);
    const view = await page.evaluate(() => window.rec.live.view);
    expect(view).toMatchObject({ complete: true, ended: null });
    expect(view!.lines.length).toBeGreaterThan(10);
  });

  test('a socket the service drops after 20 s is replaced at once and the last seconds are sent again', async () => {
    await steer('speech', { drops: [20_000] });
    await page.evaluate(() => window.rec.speak(0, 40, 40));
    await page.evaluate(() => window.rec.live.client!.stop());
    const [dropped, next] = await takes();
    expect(dropped!.closed).toBe('service');
    expect(next!.rotation).toBe(false);
    expect(next!.audio[0]).toBeLessThanOrEqual(Math.max(...dropped!.audio) - 3_000);
    expect(heard(await takes())).toEqual(frames(40));
    expect(await page.evaluate(() => window.rec.live.view?.complete)).toBe(true);
  });
});
