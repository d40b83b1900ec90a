// The ask box's voice in a page without a desktop program behind it: the page records the
// microphone itself. Chromium's fake microphone plays espeak-ng speech; the recording reaches the
// service as one file that ffmpeg decodes and hears, and the service's words go into the box.
// A page the microphone is refused to says so in the person's words.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, expect, test } from 'vitest';
import { type FakeService, startFakeService } from '../../../tests/fake-service/service';
import { requestsOf, steer as steerService } from '../fake-service/talk';
import { eventually } from './app-page';
import { closeAll, type FixtureSite, launchChromium, serveFixture } from './harness';

let folder: string;
let service: FakeService;
let site: FixtureSite;
let browser: Browser;

const steer = (what: string, body: unknown, method = 'POST') => steerService(service.apiUrl, what, body, method);

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), 'qv-browser-voice-'));
  const speech = join(folder, 'speech.wav');
  // Chromium's fake microphone reads 16-bit PCM and plays the file over and over.
  execFileSync('espeak-ng', ['-w', join(folder, 'said.wav'), 'Lunch moves to noon on Friday.']);
  execFileSync('sox', [join(folder, 'said.wav'), '-r', '48000', '-b', '16', '-c', '1', speech]);
  service = await startFakeService({ log: () => {} });
  site = await serveFixture('browser-window.html', {
    __QV_SERVICE__: { api: service.apiUrl, aiToolHost: '127.0.0.1', downloads: `${service.apiUrl}/downloads`, updaterPublicKey: '' },
  });
  browser = await launchChromium(['--disable-gpu', '--use-fake-device-for-media-stream', `--use-file-for-fake-audio-capture=${speech}`]);
});

afterAll(async () => {
  await closeAll(browser, site, service);
  rmSync(folder, { recursive: true, force: true });
});

beforeEach(() => steer('reset', {}));

/** A fresh window signed in as Maya at home; the microphone allowed or not. */
async function openSignedIn(microphone: boolean): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  if (microphone) await context.grantPermissions(['microphone'], { origin: new URL(site.url).origin });
  // The launch animation plays once per window session; the tests look at what is under it.
  await context.addInitScript(() => {
    if (location.protocol === 'http:') sessionStorage.setItem('qv.launch.seen', '1');
  });
  const page = await context.newPage();
  const { token } = (await steer('sessions', { email: 'maya@example.com' })) as { token: string };
  await page.goto(site.url);
  await page.evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
  await page.goto('about:blank');
  await page.goto(`${site.url}#/home`);
  await page.locator('.cortel-name').waitFor();
  return { context, page };
}

test('speech from the microphone is sent as one recording, and the service’s words go into the box', async () => {
  await steer('script', { route: 'transcribeVoice', words: 'Lunch moves to noon on Friday.' });
  const { context, page } = await openSignedIn(true);
  try {
    await page.getByRole('button', { name: 'Speak' }).click();
    await page.getByText('Listening…').waitFor();
    await page.getByText('0:02').waitFor();
    await page.getByRole('button', { name: 'Done: put the words in the box (Enter)' }).click();
    await eventually(() => page.locator('#box-in').inputValue()).toBe('Lunch moves to noon on Friday.');

    const sent = await requestsOf(service.apiUrl, 'transcribeVoice');
    expect(sent).toHaveLength(1);
    const body = sent[0]!.body as { fileName: string; mimeType: string; contentBase64: string };
    expect(body.fileName).toBe('voice.webm');
    expect(body.mimeType).toMatch(/^audio\/webm/);
    const file = join(folder, 'sent.webm');
    writeFileSync(file, Buffer.from(body.contentBase64, 'base64'));
    const probed = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type,codec_name', '-of', 'csv=p=0', file]).toString();
    expect(probed.trim()).toBe('opus,audio');
    // Heard, not silence: the speech is well above the fake microphone's quiet.
    // ffmpeg tells the levels it measured on its error output.
    const levels = spawnSync('ffmpeg', ['-hide_banner', '-nostats', '-i', file, '-af', 'volumedetect', '-f', 'null', '-']).stderr.toString();
    const loudest = Number(/max_volume: (-?[\d.]+) dB/.exec(levels)?.[1]);
    expect(loudest).toBeGreaterThan(-30);
  } finally {
    await context.close();
  }
});

test('a microphone the browser refuses is told in the person’s words, and nothing is sent', async () => {
  const { context, page } = await openSignedIn(false);
  try {
    await page.getByRole('button', { name: 'Speak' }).click();
    await page.getByText('Quillon can’t use your microphone. Allow it for this site in your browser’s settings, then try again.').waitFor();
    expect(await requestsOf(service.apiUrl, 'transcribeVoice')).toHaveLength(0);
  } finally {
    await context.close();
  }
});
