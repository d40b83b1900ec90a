// The ask box and its answers in the built page, over the loopback service: answers that arrive
// in pieces or stop short, Stop, a short note's second Enter, typing during a save, the words of
// a voice note recorded by the desktop, live dictation over the service's socket, read aloud,
// and the words a closed voice note left for the box.
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { SAMPLE_CORTELS, stableId } from '../../../tests/fake-service/fixtures';
import { eventually, useAppPage } from './app-page';

/** Bridge answers a test leaves in the page's storage, for the fake program from its start. */
const BRIDGE_KEY = 'qv.test.bridge';

const app = useAppPage('ask', async (context) => {
  await context.addInitScript((key) => {
    const extra = localStorage.getItem(key);
    if (extra) Object.assign(window.fakeBridge.answers, JSON.parse(extra));
  }, BRIDGE_KEY);
});
const { page, steer, requests, bridgeCalls, openSignedIn, screenshot } = app;

const box = () => page.locator('#box-in');
const hint = () => page.locator('#box-hint');
const log = () => page.getByRole('log', { name: 'Chat' });

/** Desktop capture answered by the fake program: a session that records until stopped. */
const CAPTURE = {
  capture_start: { id: 'voice-1', meters: false },
  capture_stop: null,
  capture_handed_over: null,
  recording_clock: null,
};

async function withBridge(answers: Record<string, unknown>): Promise<void> {
  await page.evaluate((extra) => Object.assign(window.fakeBridge.answers, extra), answers);
}

/** Sends the recording's channel messages, numbered on from `first`. */
async function onChannel(first: number, messages: unknown[]): Promise<void> {
  const [started] = await bridgeCalls('capture_start');
  const channel = Number(String(started!.args.onEvent).split(':')[1]);
  await page.evaluate(
    ({ channel, first, messages }) =>
      messages.forEach((value, n) =>
        document.dispatchEvent(new CustomEvent('quillon:native', { detail: JSON.stringify({ kind: 'channel', channel, index: first + n, value }) })),
      ),
    { channel, first, messages },
  );
}

const chunk = (index: number, base64: string, last: boolean, mediaType = 'audio/mp4') => ({
  event: 'chunk',
  data: { index, startMs: index * 1000, endMs: (index + 1) * 1000, mediaType, base64, last },
});

async function ask(question: string): Promise<void> {
  await box().fill(question);
  await box().press('Enter');
}

describe('answers', () => {
  test('an answer written in pieces shows as it comes, with its sources and the next questions', async () => {
    await steer('script', { route: 'ask', stream: { split: true, deltas: ['Lunch **moves**', ' to noon [1].', '\n- Ines agreed'] } });
    await openSignedIn('#/home');
    await ask('When is lunch?');
    await eventually(() => log().locator('.answer-slot .answer-text').textContent()).toBe('Here is what your cortel holds about “When is lunch?”.');
    await log().getByRole('button', { name: 'What else did Maya Lindqvist say?' }).waitFor();
    await log().getByRole('button', { name: /^Sources · 1/ }).click();
    await page.locator('.sources-list .source-item').first().waitFor();
    await screenshot('answer');
    const [asked] = await requests('ask');
    expect((asked!.body as { question: string }).question).toBe('When is lunch?');
  });

  test('an answer cut short says so, and Try again replaces it with a full one', async () => {
    await steer('script', { route: 'ask', stream: { end: 'early' }, times: 1 });
    await openSignedIn('#/home');
    await ask('What changed?');
    const retry = log().getByRole('button', { name: 'Try again' });
    await retry.waitFor();
    await retry.click();
    await eventually(() => log().locator('.answer-slot .answer-text').count()).toBe(1);
    expect(await log().locator('.question').allTextContents()).toEqual(['What changed?']);
    expect(await requests('ask')).toHaveLength(2);
  });

  test('Stop while the answer is on its way takes both turns away and puts the question back', async () => {
    await steer('script', { route: 'ask', delayMs: 20_000, times: 1 });
    await openSignedIn('#/home');
    await ask('Where is the deck?');
    await page.locator('#box-stop').click();
    await eventually(() => box().inputValue()).toBe('Where is the deck?');
    expect(await log().count()).toBe(0);
    await expect(box().evaluate((element) => element === document.activeElement)).resolves.toBe(true);
  });

  test('“Save a note about this” puts “Remember: ” in the box', async () => {
    await steer('script', { route: 'ask', stream: { deltas: ['Nothing.'] }, times: 1 });
    await openSignedIn('#/home');
    await steer('content', { cortel: 'personal', set: { memories: [] } });
    await ask('Who owns the venue?');
    await log().getByRole('button', { name: 'Save a note about this' }).click();
    await eventually(() => box().inputValue()).toBe('Remember: ');
  });
});

describe('saving', () => {
  test('a two-word note asks once and saves on the second Enter; Ctrl+Enter saves a question at once', async () => {
    await openSignedIn('#/home');
    await box().fill('Remember forecast pounds');
    await box().press('Enter');
    await eventually(() => hint().textContent()).toContain('Save “Forecast pounds” as a note? Press Enter again to save it, or keep typing.');
    expect(await requests('saveNote')).toHaveLength(0);
    await box().press('Enter');
    await eventually(async () => (await requests('saveNote')).map((request) => request.body)).toEqual([{ text: 'Forecast pounds' }]);
    await log().getByText('“Forecast pounds”').waitFor();
    await eventually(() => box().inputValue()).toBe('');

    await box().fill('Lunch Friday?');
    await box().press('Control+Enter');
    await eventually(async () => (await requests('saveNote')).length).toBe(2);
    expect((await requests('ask')).length).toBe(0);
  });

  test('words typed while a save is on its way stay in the box, and only they', async () => {
    await steer('script', { route: 'saveNote', delayMs: 1_500, times: 1 });
    await openSignedIn('#/home');
    await box().fill('Ines wants the forecast in pounds');
    await box().press('Enter');
    await box().press('End');
    await box().pressSequentially(' and the deck by Friday');
    await eventually(async () => (await requests('saveNote')).length).toBe(1);
    await eventually(() => box().inputValue()).toBe('and the deck by Friday');
    expect((await requests('saveNote'))[0]!.body).toEqual({ text: 'Ines wants the forecast in pounds' });
  });

  test('a refused save puts the note back with the service’s reason, and the next Enter saves without asking', async () => {
    await steer('script', { route: 'saveNote', status: 409, body: { error: 'full', message: 'That area is full' }, times: 1 });
    await openSignedIn('#/home');
    await box().fill('Remember venue booked');
    await box().press('Enter');
    await box().press('Enter');
    await page.getByText('Not saved. That area is full.').waitFor();
    expect(await box().inputValue()).toBe('Remember venue booked');
    await box().press('Enter');
    await eventually(async () => (await requests('saveNote')).length).toBe(2);
  });

  test('a lone web address reads the page into To check', async () => {
    await openSignedIn('#/home');
    await box().fill('https://example.com/plan');
    await eventually(() => page.locator('#box-go').textContent()).toBe('Add');
    await box().press('Enter');
    await log().getByText('Read example.com').waitFor();
    await log().getByText('Found 1 thing. It waits in To check until you keep it.').waitFor();
    expect((await requests('addLink'))[0]!.body).toEqual({ url: 'https://example.com/plan' });
  });
});

describe('voice', () => {
  test('a desktop voice note is read as one file and its words go into the box; the time shows 0:25 of 0:30 near the limit', async () => {
    await page.clock.install();
    await steer('script', { route: 'transcribeVoice', words: 'Lunch moves to noon.' });
    await openSignedIn('#/home');
    await withBridge(CAPTURE);
    await page.getByRole('button', { name: 'Speak' }).click();
    await page.getByText('Listening…').waitFor();
    await onChannel(0, [chunk(0, Buffer.from('first part ').toString('base64'), false)]);
    await page.clock.runFor(25_000);
    await page.getByText('0:25 of 0:30').waitFor();
    await page.getByRole('button', { name: 'Done: put the words in the box (Enter)' }).click();
    await eventually(async () => (await bridgeCalls('capture_stop')).length).toBe(1);
    await onChannel(1, [chunk(1, Buffer.from('last part').toString('base64'), true)]);
    await eventually(() => box().inputValue()).toBe('Lunch moves to noon.');
    const [request] = await requests('transcribeVoice');
    const body = request!.body as { fileName: string; mimeType: string; contentBase64: string };
    expect([body.fileName, body.mimeType, Buffer.from(body.contentBase64, 'base64').toString()]).toEqual(['voice.m4a', 'audio/mp4', 'first part last part']);
    await eventually(async () => (await bridgeCalls('capture_handed_over')).map((call) => call.args.delivered)).toEqual([true]);
    const [clock] = await bridgeCalls('recording_clock');
    expect((clock!.args.clock as { kind: string }).kind).toBe('voice_note');
  });

  test('Cancel drops a desktop voice note: stopped and handed over, nothing read', async () => {
    await openSignedIn('#/home');
    await withBridge(CAPTURE);
    await page.getByRole('button', { name: 'Speak' }).click();
    await page.getByRole('button', { name: 'Cancel' }).click();
    await eventually(async () => (await bridgeCalls('capture_stop')).length).toBe(1);
    await onChannel(0, [chunk(0, 'AAAA', true)]);
    await eventually(async () => (await bridgeCalls('capture_handed_over')).map((call) => call.args.delivered)).toEqual([true]);
    expect(await requests('transcribeVoice')).toHaveLength(0);
    await box().waitFor();
  });

  test('live dictation: the service’s words show while speaking and go into the box when done', async () => {
    await steer('settings', { flags: { live_dictation: true } }, 'PATCH');
    await steer('speech', { words: 'Book the venue for Friday' });
    await openSignedIn('#/home');
    await withBridge({ ...CAPTURE, capture_start: { id: 'dictation-1', meters: false } });
    await page.getByRole('button', { name: 'Speak' }).click();
    await eventually(async () => (await bridgeCalls('capture_start')).length).toBe(1);
    await onChannel(0, [chunk(0, Buffer.alloc(3_200).toString('base64'), false, 'audio/L16')]);
    await page.getByText('Book the venue').waitFor();
    await page.getByRole('button', { name: 'Done: put the words in the box (Enter)' }).click();
    await eventually(async () => (await bridgeCalls('capture_stop')).length).toBe(1);
    await onChannel(1, [chunk(1, Buffer.alloc(320).toString('base64'), true, 'audio/L16')]);
    await eventually(() => box().inputValue()).toBe('Book the venue for Friday');
    const speech = await fetch(`${app.service.apiUrl}/__fake/speech`);
    const { dictations } = (await speech.json()) as { dictations: { language: string; mode: string; ended: boolean }[] };
    expect(dictations.map(({ language, mode, ended }) => ({ language, mode, ended }))).toEqual([{ language: 'auto', mode: 'transcribe', ended: true }]);
  });
});

test('an answer is read aloud from an MP3 the service streams', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'qv-read-aloud-'));
  try {
    const wav = join(folder, 'a.wav');
    const mp3 = join(folder, 'a.mp3');
    execFileSync('espeak-ng', ['-w', wav, 'Lunch moves to noon.']);
    execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-i', wav, '-codec:a', 'libmp3lame', '-b:a', '64k', mp3]);
    await steer('read-aloud', { audioBase64: readFileSync(mp3).toString('base64') });
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  await steer('settings', { flags: { read_aloud: true } }, 'PATCH');
  await openSignedIn('#/home');
  await page.evaluate(() => {
    const played: string[] = [];
    (window as unknown as { played: string[] }).played = played;
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
      this.addEventListener('ended', () => played.push('ended'), { once: true });
      return play.call(this);
    };
  });
  await ask('When is lunch?');
  await log().getByRole('button', { name: 'Read aloud' }).click();
  await eventually(() => page.evaluate(() => (window as unknown as { played: string[] }).played)).toEqual(['ended']);
  expect(await requests('readAloudTicket')).toHaveLength(1);
});

test('the words of a voice note a closed window left go into the box, and the chat opens', async () => {
  const salt = '00000000-0000-4000-8000-0000000000aa';
  const account = createHash('sha256').update(`${salt}:${stableId('person', 'maya')}`).digest('hex').slice(0, 16);
  await steer('script', { route: 'transcribeVoice', words: 'Call Ana about the launch.' });
  await page.goto('about:blank');
  await openSignedIn();
  await page.evaluate(
    ([saltKey, saltValue, key, answers]) => {
      localStorage.setItem(saltKey, saltValue);
      localStorage.setItem(key, JSON.stringify(answers));
    },
    [
      'qv.desktop.account.salt',
      salt,
      BRIDGE_KEY,
      {
        open_meeting_get: [],
        spool_list: [{ id: 'kept-1', meta: { kind: 'voice_note', recordingId: null, cortelId: SAMPLE_CORTELS.personal, account }, parts: [0], modifiedMs: 1 }],
        spool_read: { index: 0, startMs: 0, endMs: 1000, mediaType: 'audio/mp4', base64: 'AAAA', last: true },
        spool_discard: null,
      },
    ] as const,
  );
  await page.reload();
  await eventually(() => box().inputValue()).toBe('Call Ana about the launch.');
  await page.getByRole('complementary', { name: 'Ask or save' }).waitFor();
  await page.evaluate((key) => localStorage.removeItem(key), BRIDGE_KEY);
});
