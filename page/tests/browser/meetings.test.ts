// Meetings in the page as the app ships it, in Debian's Chromium, against the loopback service
// and its speech socket, with the fake bridge standing for the desktop's recorder: a meeting
// recorded from the sheet under the bar, with live text on its page, ending in its note and in a
// row of the list that ends in what it kept; and a done meeting's transcript opened at a moment
// and searched.
import { readFileSync } from 'node:fs';
import { expect, test } from 'vitest';
import { send } from '../fake-service/talk';
import { desktopRecorder, eventually, useAppPage } from './app-page';

const app = useAppPage('meetings');
const { page, steer, requests, openSignedIn, bridgeCalls, screenshot } = app;

/** Sends the recording's channel messages, numbered on from `first`. */
async function onChannel(first: number, messages: unknown[]): Promise<void> {
  const [started] = await bridgeCalls('capture_start');
  const channel = Number(String(started!.args.onEvent).split(':')[1]);
  await page.evaluate(
    ({ channel, first, messages }) => {
      messages.forEach((value, n) =>
        document.dispatchEvent(
          new CustomEvent('quillon:native', { detail: JSON.stringify({ kind: 'channel', channel, index: first + n, value }) }),
        ),
      );
    },
    { channel, first, messages },
  );
}

const SILENCE = Buffer.alloc(3200).toString('base64');
const frames = (fromMs: number, count: number) =>
  Array.from({ length: count }, (_, n) => ({ event: 'frame', data: { startMs: fromMs + n * 100, base64: SILENCE } }));
const chunk = (index: number, last: boolean) => ({
  event: 'chunk',
  data: { index, startMs: index * 30_000, endMs: (index + 1) * 30_000, mediaType: 'audio/aac', base64: 'AAEC', last },
});

test('a meeting recorded from the sheet: consent first, the bar, live text on its page, then its note and its row in the list', async () => {
  await steer('settings', { flags: { live_meeting_transcript: true }, transcribeMs: 300 }, 'PATCH');
  await openSignedIn('#/meetings');
  await desktopRecorder(page);
  const list = page.locator('[data-view="Meetings"]');
  await list.getByText('No meetings yet').waitFor();
  await list.getByRole('button', { name: 'Record meeting' }).first().click();
  const sheet = page.getByRole('dialog', { name: 'Record a meeting' });
  await sheet.getByText('No bot joins the call.').waitFor();
  expect(await sheet.getByText('The first time, your Mac asks').count()).toBe(0);
  const start = sheet.getByRole('button', { name: 'Start recording' });
  expect(await start.isDisabled()).toBe(true);
  await screenshot('sheet');
  await sheet.getByText('Everyone in this meeting knows I’m recording and is fine with it.').click();
  await start.click();

  const bar = page.locator('.rec-bar[data-phase="on"]');
  await bar.getByText('Recording').waitFor();
  const [started] = await requests('startRecording');
  // The meeting carries this computer's id, so recovery after a crash can tell it from another's.
  const device = await page.evaluate(() => localStorage.getItem('qv.desktop.capture.device'));
  expect(device).toMatch(/^[0-9a-f-]{36}$/);
  expect(started!.body).toEqual({ surface: 'desktop', consent: true, noticeSent: false, deviceId: device });
  await page.getByText('Let others know').first().waitFor();
  await onChannel(0, [chunk(0, false), ...frames(0, 40)]);
  await bar.getByText('Live transcript').waitFor();
  await screenshot('bar');

  const id = (await app.service.world.recordings.keys().next()).value as string;
  await page.evaluate((to) => (window.location.hash = to), `#/meeting/${id}`);
  const meeting = page.locator('[data-view="Meeting"]');
  await meeting.getByText(/Said until \d+ s\./).first().waitFor();
  await screenshot('live');

  await bar.getByRole('button', { name: 'Stop' }).click();
  await eventually(async () => (await bridgeCalls('capture_stop')).length).toBe(1);
  await onChannel(41, [chunk(1, true)]);
  await meeting.getByRole('tab', { name: 'Notes' }).waitFor();
  await meeting.getByText('A short meeting recorded on this computer.').waitFor({ timeout: 20_000 });
  await screenshot('note');
  expect((await requests('uploadRecordingChunk')).map((put) => put.path.split('/').at(-1)).sort()).toEqual(['0', '1']);
  expect(await requests('stopRecording')).toHaveLength(1);
  const clocks = await bridgeCalls('recording_clock');
  expect(clocks[0]!.args.clock).toMatchObject({ recordingId: id, kind: 'meeting', pausedMs: 0, pausedSinceMs: null });
  expect((await bridgeCalls('capture_handed_over')).map((call) => call.args.delivered)).toEqual([true]);

  // Back in the list, what the meeting kept stands at the far end of its row.
  await page.evaluate(() => (window.location.hash = '#/meetings'));
  const row = list.locator('.meeting-rows a.lrow').first();
  const counts = row.locator('.faint');
  await counts.getByText(/kept/).waitFor();
  const [rowBox, countsBox] = [await row.boundingBox(), await counts.boundingBox()];
  expect(rowBox!.x + rowBox!.width - (countsBox!.x + countsBox!.width)).toBeLessThanOrEqual(10.5);
});

test('a done meeting opened at 12:30 shows that line; the search takes a full stop as itself', async () => {
  const token = await openSignedIn('#/meetings');
  const answer = await fetch(`${app.service.apiUrl}/v1/recordings`, {
    method: 'POST',
    headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
    body: JSON.stringify({ surface: 'desktop', consent: true, noticeSent: false, title: 'Weekly sync' }),
  });
  const id = ((await answer.json()) as { recording: { id: string } }).recording.id;
  const line = (minute: number, text: string) => ({ speaker: 'Maya Lindqvist', startMs: minute * 60_000, endMs: (minute + 1) * 60_000, text });
  const transcript = [...Array.from({ length: 30 }, (_, m) => line(m, `We talked about item ${m}`)), line(30, 'We ship on Friday.')];
  transcript[12] = line(12, 'The budget moves to May.');
  await steer('meeting', { recordingId: id, set: { status: 'done', transcript } });
  await page.evaluate((to) => (window.location.hash = to), `#/meeting/${id}?t=12:30`);
  const meeting = page.locator('[data-view="Meeting"]');
  const playing = meeting.locator('.transcript-line[data-playing]');
  await playing.waitFor();
  expect(await playing.textContent()).toContain('The budget moves to May.');
  const search = meeting.getByRole('searchbox', { name: 'Search the transcript' });
  await search.fill('friday.');
  await eventually(() => meeting.locator('.transcript-count').textContent()).toBe('1 of 31 lines');
  expect(await meeting.locator('mark').allTextContents()).toEqual(['Friday.']);
  await search.fill('item.');
  await meeting.getByText('Nothing in the transcript says “item.”.').waitFor();
  await meeting.getByRole('button', { name: 'Clear the search' }).click();
  await eventually(() => meeting.locator('.transcript-line').count()).toBe(31);
});

test('a recording uploaded from the sheet goes to storage, is followed into notes, and the player on its note reads the file', async () => {
  await steer('settings', { transcribeMs: 300 }, 'PATCH');
  await openSignedIn('#/meetings');
  await desktopRecorder(page);
  await page.locator('[data-view="Meetings"]').getByRole('button', { name: 'Record meeting' }).first().click();
  const sheet = page.getByRole('dialog', { name: 'Record a meeting' });
  const audio = readFileSync(new URL('../../../tests/fixtures/audio/meeting.aac', import.meta.url));
  const chooser = page.waitForEvent('filechooser');
  await sheet.getByRole('button', { name: 'Upload a recording' }).click();
  await (await chooser).setFiles({ name: 'Design review.aac', mimeType: 'audio/aac', buffer: audio });

  const meeting = page.locator('[data-view="Meeting"]');
  await meeting.getByRole('heading', { name: 'Design review' }).waitFor({ timeout: 20_000 });
  await meeting.getByText('An uploaded recording').waitFor();
  const [created] = await requests('createUpload');
  expect(created!.body).toMatchObject({ kind: 'recording', fileName: 'Design review.aac', contentType: 'audio/aac', bytes: audio.length });
  const stored = app.service.world.requests.filter((request) => request.origin === 'storage' && request.method === 'PUT');
  expect(stored.reduce((sum, put) => sum + Number((put.body as { bytes: number }).bytes), 0)).toBe(audio.length);
  expect(await requests('completeUpload')).toHaveLength(1);
  expect(await requests('startRecording')).toEqual([]);
  // The note's player loads the very file from storage.
  await meeting.getByLabel('Recording: Design review.aac').waitFor();
  await eventually(() => meeting.locator('audio').evaluate((player: HTMLAudioElement) => player.duration)).toBeGreaterThan(2);
  expect(page.url()).toMatch(/#\/meeting\/[0-9a-f-]{36}$/);
  expect(await page.locator('.rec-bar').count()).toBe(0);
});

test('a long transcript draws more lines as the reader scrolls down; each new search starts from its first lines', async () => {
  const token = await openSignedIn('#/meetings');
  const started = await send(app.service.apiUrl, 'startRecording', { token, body: { surface: 'desktop', consent: true, noticeSent: false } });
  const id = ((await started.json()) as { recording: { id: string } }).recording.id;
  const transcript = Array.from({ length: 300 }, (_, n) => ({ speaker: 'Speaker 1', startMs: n * 5_000, endMs: (n + 1) * 5_000, text: `This is line ${n}.` }));
  await steer('meeting', { recordingId: id, set: { status: 'done', transcript } });
  await page.evaluate((to) => (window.location.hash = to), `#/meeting/${id}`);
  const meeting = page.locator('[data-view="Meeting"]');
  await meeting.getByRole('tab', { name: 'Transcript' }).click();
  const lines = meeting.locator('.transcript-line');
  await lines.first().waitFor();
  const first = await lines.count();
  expect(first).toBeLessThan(300);
  // Down to the last line drawn, again and again, until the transcript's end is there.
  await eventually(async () => {
    await lines.last().scrollIntoViewIfNeeded();
    return lines.count();
  }).toBe(300);
  expect(await lines.last().textContent()).toContain('This is line 299.');
  await meeting.getByRole('searchbox', { name: 'Search the transcript' }).fill('line');
  await eventually(() => meeting.locator('.transcript-count').textContent()).toBe('300 of 300 lines');
  // Drawn afresh from the top, not all 300 kept (the reader may still be near the end: more follow).
  expect(await lines.count()).toBeLessThan(300);
});
