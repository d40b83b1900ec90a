// The API client and the uploads in a real browser engine (Debian's Chromium), from a page on one
// loopback origin to the loopback service on others: what only a browser decides is tested here
// (cross-origin rules, the exposed session token, streamed bodies, upload progress, storage ETags).
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { type FakeService, startFakeService } from '../../../tests/fake-service/service';
import type { RecordedRequest } from '../../../tests/fake-service/world';
import { inspectJson } from '../fake-service/talk';
import { cleaningCases, sensitiveCases } from '../unit/address-cases';
import { closeAll, type FixtureSite, launchChromium, serveFixture } from './harness';

let service: FakeService;
let site: FixtureSite;
let browser: Browser;
let context: BrowserContext;
let page: Page;

const steer = (what: string, body: unknown, method = 'POST') =>
  inspectJson(service.apiUrl, what, { method, body: JSON.stringify(body) });

async function requests(origin: RecordedRequest['origin'] = 'api'): Promise<RecordedRequest[]> {
  const { requests: all } = await inspectJson<{ requests: RecordedRequest[] }>(service.apiUrl, 'requests');
  return all.filter((request) => request.origin === origin);
}

/** Loads the fixture page again: the page's storage stays, its script starts over. */
async function reload(): Promise<void> {
  await page.reload();
  await page.waitForFunction(() => window.qv !== undefined);
}

const signIn = () =>
  page.evaluate(async () => {
    const session = await window.qv.client.call('signIn', { body: { email: 'maya@example.com' } });
    return { cortel: session.cortel.id, token: localStorage.getItem(window.qv.SESSION_KEY) ?? '' };
  });

beforeAll(async () => {
  service = await startFakeService({ log: () => {} });
  // The page is built with the loopback service's address, as a build names the real one.
  site = await serveFixture('api.html', {
    __QV_SERVICE__: {
      api: service.apiUrl,
      aiToolHost: '127.0.0.1',
      downloads: `${service.apiUrl}/downloads`,
      updaterPublicKey: '',
    },
  });
  browser = await launchChromium();
  // One page for every test: a new one costs a second or more of start-up each time.
  context = await browser.newContext({ timezoneId: 'Europe/Stockholm' });
  page = await context.newPage();
  await page.goto(site.url);
});

afterAll(() => closeAll(context, browser, site, service));

beforeEach(async () => {
  await steer('reset', {});
  await page.evaluate(() => localStorage.clear());
  await reload();
});

describe('the session', () => {
  test('signing in from another origin keeps the token, survives a reload, and every request says who and where', async () => {
    const { cortel, token } = await signIn();
    expect(token).toMatch(/^\S{20,}$/);
    await reload();
    const email = await page.evaluate(async () => {
      const session = await window.qv.client.call('getSession');
      await window.qv.client.call('saveNote', { body: { text: 'Atlas ships on Friday.' } });
      return session.user.email;
    });
    expect(email).toBe('maya@example.com');

    const [signInRequest, sessionRequest, noteRequest] = await requests();
    const common = { origin: new URL(site.url).origin, 'x-surface': 'desktop', 'x-time-zone': 'Europe/Stockholm' };
    expect(signInRequest?.headers).toMatchObject({ ...common, 'content-type': 'application/json' });
    expect(signInRequest?.headers.authorization).toBeUndefined();
    expect(sessionRequest?.headers).toMatchObject({ ...common, accept: 'application/json', authorization: `Bearer ${token}` });
    expect(sessionRequest?.headers['x-cortel']).toBeUndefined();
    expect(noteRequest?.headers).toMatchObject({ ...common, authorization: `Bearer ${token}`, 'x-cortel': cortel });
  });

  test('a renewed token replaces the stored one; a refused one signs out before the caller hears of it', async () => {
    const { token } = await signIn();
    await steer('sessions/rotate', { token });
    const renewed = await page.evaluate(async () => {
      await window.qv.client.call('getSession');
      return localStorage.getItem(window.qv.SESSION_KEY);
    });
    expect(renewed).not.toBe(token);
    expect(renewed).toMatch(/^\S{20,}$/);

    await steer('sessions/revoke', {});
    const after = await page.evaluate(async () => {
      await window.qv.client.call('getSession').catch((error: Error) => window.qv.log.push(error.message));
      return { log: window.qv.log, stored: localStorage.getItem(window.qv.SESSION_KEY) };
    });
    expect(after).toEqual({ log: ['signed-out', 'getSession failed with 401'], stored: null });
  });
});

describe('event streams', () => {
  test.each([
    ['events cut across writes are read whole', { split: true }, 'Atlas ships Friday.'],
    ['a stream that ends early fails', { end: 'early' }, 'stream ended without an answer'],
  ])('%s', async (_, stream, outcome) => {
    await signIn();
    await steer('script', { route: 'ask', stream: { deltas: ['Atlas ', 'ships ', 'Friday.'], ...stream } });
    const result = await page.evaluate(async () => {
      const deltas: string[] = [];
      const answer = await window.qv.client
        .ask('When does Atlas ship?', (text) => deltas.push(text))
        .then(() => deltas.join(''))
        .catch((error: { body: string }) => error.body);
      return { deltas, answer };
    });
    expect(result.answer).toBe(outcome);
    expect(result.deltas).toEqual(['Atlas ', 'ships ', 'Friday.']);
  });

  test('a recording gets its chunks as raw bytes and its changes are followed to the end', async () => {
    await signIn();
    const seen = await page.evaluate(async () => {
      const { client } = window.qv;
      const { recording } = await client.call('startRecording', {
        body: { surface: 'desktop', consent: true, noticeSent: true },
      });
      const audio = new Uint8Array(4096).fill(7);
      await client.call('uploadRecordingChunk', { params: { id: recording.id, seq: 0 }, body: audio.subarray(0, 3000) });
      const statuses: string[] = [];
      const followed = client.followRecording(recording.id, (change) => statuses.push(change.status));
      await client.call('stopRecording', { params: { id: recording.id } });
      await followed;
      return statuses;
    });
    expect(seen.slice(-2)).toEqual(['transcribing', 'done']);
    const chunk = (await requests()).find((request) => request.route === 'uploadRecordingChunk');
    expect(chunk?.body).toEqual({ bytes: 3000, contentType: 'application/octet-stream' });
  });
});

describe('uploads', () => {
  test('a file sent in one body reports its bytes as they leave', async () => {
    await signIn();
    await steer('settings', { uploadMethod: 'put' }, 'PATCH');
    const size = 4 * 1024 * 1024;
    const progress = await page.evaluate(async (bytes) => {
      const seen: [number, number][] = [];
      const file = window.qv.fileOf(bytes, 'talk.mp4');
      await window.qv.resumableUpload(window.qv.client, { file, kind: 'recording' }, {
        onProgress: (loaded, total) => seen.push([loaded, total]),
      });
      return seen;
    }, size);
    expect(progress.length).toBeGreaterThan(0);
    expect(progress.every(([, total]) => total === size)).toBe(true);
    expect(progress.map(([loaded]) => loaded)).toEqual([...progress.map(([loaded]) => loaded)].sort((a, b) => a - b));
    expect(progress[progress.length - 1]).toEqual([size, size]);
    const [put] = await requests('storage');
    expect(put?.body).toEqual({ bytes: size, contentType: 'application/octet-stream' });
    // Storage is never sent the session token.
    expect(put?.headers.authorization).toBeUndefined();
  });

  test('an upload cut off by the storage origin carries on from the parts that arrived, after a reload', async () => {
    await signIn();
    const partSize = 64 * 1024;
    const drop = { kind: 'drop', part: 5 };
    await steer('storage/faults', { faults: [drop, drop] });
    const failure = await page.evaluate(async (bytes) => {
      const file = window.qv.fileOf(bytes, 'deck.pdf');
      return window.qv.resumableUpload(window.qv.client, { file, kind: 'file' }).then(
        () => null,
        (error: Error) => ({ message: error.message, cause: (error.cause as Error).message }),
      );
    }, 10 * partSize);
    expect(failure).toEqual({ message: 'The upload failed twice', cause: 'The upload lost its connection' });

    await steer('storage/faults', undefined, 'DELETE');
    await reload();
    await steer('requests', undefined, 'DELETE');
    const resumed = await page.evaluate(async (bytes) => {
      const { qv } = window;
      const [entry] = qv.listUnfinished();
      if (!entry) return null;
      const done = entry.done.map((part) => part.n);
      const percent = qv.uploadPercent(entry);
      const first: number[] = [];
      const file = qv.fileOf(bytes, 'deck.pdf');
      const job = await qv.resumableUpload(qv.client, qv.carryOnRequest(entry, file), {
        onProgress: (loaded, total) => first.push(Math.floor((loaded / total) * 100)),
      });
      return { done, percent, first: first[0], job: job.label, left: qv.listUnfinished().length };
    }, 10 * partSize);

    expect(resumed).not.toBeNull();
    const { done, percent, first, job, left } = resumed as NonNullable<typeof resumed>;
    expect(done).not.toContain(5);
    expect(percent).toBe(done.length * 10);
    expect(first).toBe(percent);
    expect(job).toBe('deck.pdf');
    expect(left).toBe(0);
    const sent = (await requests('storage')).map((request) => Number(request.path.split('/').pop()));
    const missing = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10].filter((n) => !done.includes(n));
    expect(sent.sort((a, b) => a - b)).toEqual(missing);
    expect((await requests()).filter((request) => request.route === 'createUpload')).toEqual([]);
  });
});

test('addresses are cleaned and private sites told by the browser’s own address parser', async () => {
  const outcome = await page.evaluate(
    ([cleaning, sensitive]) => ({
      cleaned: cleaning.map(([text]) => window.qv.cleanUrl(text)?.href ?? null),
      sensitive: sensitive.map(([text]) => window.qv.isSensitiveSite(window.qv.cleanUrl(text) as URL)),
    }),
    [cleaningCases, sensitiveCases] as const,
  );
  expect(outcome.cleaned).toEqual(cleaningCases.map(([, cleaned]) => cleaned));
  expect(outcome.sensitive).toEqual(sensitiveCases.map(([, sensitive]) => sensitive));
});
