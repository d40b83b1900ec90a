// The meeting views with 3 hours of talk, in Debian's Chromium against the loopback service:
// - a done meeting's transcript: from each keystroke in "Search the transcript" to the end of the
//   next frame, and to the end of the frame that shows the right match count, as the person types
//   a search one letter at a time;
// - the live meeting view of a meeting that still records (taken up after a reload, its 3 hours of
//   live lines read back from the service): from each line the speech socket sends, partial or
//   final, to the end of the next frame, with audio sent as the desktop sends it (a 200 ms frame
//   at a time) and the socket answering each frame with a partial line, every second one with a
//   final line too.
// Beside each wall-clock figure, the CPU time the page's main thread spent, which a loaded machine
// changes much less.
// Run: cd page && node --import tsx ../bench/meeting-views.mjs
import { startFakeService } from '../tests/fake-service/service';
import { SAMPLE_CORTELS } from '../tests/fake-service/fixtures';
import { installFakeBridge } from '../page/tests/browser/fake-bridge';
import { closeAll, launchChromium, servePage } from '../page/tests/browser/harness';
import { send } from '../page/tests/fake-service/talk';

const HOURS = 3;
/** A line each 5 s, as a transcript of steady talk has. */
const LINE_MS = 5_000;
const TYPED = 'budget review.';
const RUNS = 3;
/** How long live audio is sent for, in 200 ms frames. */
const LIVE_FRAMES = 75;
const FRAME_MS = 200;

const words = ['we', 'agreed', 'the', 'budget', 'review', 'moves', 'to', 'Friday', 'and', 'Ana', 'owns', 'it'];
const text = (n) => `${Array.from({ length: 14 }, (_, k) => words[(n * 7 + k * 3) % words.length]).join(' ')}${n % 40 === 0 ? ' budget review.' : '.'}`;
const said = Array.from({ length: (HOURS * 3_600_000) / LINE_MS }, (_, n) => ({
  speaker: n % 3 === 0 ? 'Speaker 1' : 'Maya Lindqvist', startMs: n * LINE_MS, endMs: (n + 1) * LINE_MS, text: text(n),
}));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const figures = (values) => `median ${median(values).toFixed(1)} ms, longest ${Math.max(...values).toFixed(1)} ms`;

/** Runs `work` with Chromium tracing the page; `work` answers spans of the page's clock
 * (`performance.now()`), and this answers the CPU time the page's main thread spent in each
 * (tasks cut where they cross a span's ends). Wall-clock figures grow with the load of the
 * machine; these much less. */
async function cpuInSpans(browser, page, work) {
  await browser.startTracing(page, { categories: ['toplevel', 'blink.user_timing'] });
  // One mark ties the page's clock to the trace's.
  const zero = await page.evaluate(() => {
    performance.mark('bench zero');
    return performance.now();
  });
  const spans = await work();
  const events = JSON.parse((await browser.stopTracing()).toString()).traceEvents;
  const mark = events.find((event) => event.name === 'bench zero');
  const tasks = events.filter((event) => event.tid === mark.tid && event.ph === 'X' && event.name === 'ThreadControllerImpl::RunTask');
  const traced = (ms) => mark.ts + (ms - zero) * 1000;
  return spans.map(([from, to]) => {
    const [start, end] = [traced(from), traced(to)];
    let used = 0;
    for (const task of tasks) {
      const overlap = Math.min(task.ts + task.dur, end) - Math.max(task.ts, start);
      if (overlap > 0 && task.dur > 0) used += (task.tdur ?? task.dur) * (overlap / task.dur);
    }
    return used / 1000;
  });
}

/** In the page: the end of the next frame. */
const nextFrame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));

/** In the page: types the search a letter at a time, as input events (no round trips to the
 * browser in the figures); for each letter, when it was typed and how long until the end of the
 * next frame and of the frame showing the right count (no counts: a bare box, nothing to wait
 * for). */
async function typeSearch({ typed, counts, nextFrame }) {
  const frameEnd = eval(nextFrame);
  const box = document.querySelector('input[type="search"]');
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const shown = () => document.querySelector('.transcript-count')?.textContent ?? '';
  const measured = [];
  let text = '';
  for (const [n, letter] of [...typed].entries()) {
    text += letter;
    const before = performance.now();
    set.call(box, text);
    box.dispatchEvent(new Event('input', { bubbles: true }));
    await frameEnd();
    const frame = performance.now() - before;
    const limit = before + 10_000;
    while (counts && shown() !== counts[n] && performance.now() < limit) await frameEnd();
    if (counts && shown() !== counts[n]) throw new Error(`After "${text}" the count reads "${shown()}", not "${counts[n]}"`);
    measured.push({ before, frame, settled: performance.now() - before });
  }
  return measured;
}

async function searchFigures(browser, site, apiUrl, steer, token) {
  const started = await (await send(apiUrl, 'startRecording', { token, body: { surface: 'desktop', consent: true, noticeSent: false } })).json();
  const id = started.recording.id;
  await steer('meeting', { recordingId: id, set: { status: 'done', transcript: said, durationS: HOURS * 3600 } });
  // The count each prefix of the search should show, worked out here as the page should.
  const counts = [...TYPED].map((_, n) => {
    const search = TYPED.slice(0, n + 1).trim().toLowerCase();
    const found = said.filter((line) => line.text.toLowerCase().includes(search)).length;
    return found === 0 ? 'No matches' : `${found} of ${said.length.toLocaleString('en-US')} lines`;
  });

  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(() => sessionStorage.setItem('qv.launch.seen', '1'));
  const page = await context.newPage();
  await page.goto(site.url);
  await page.evaluate((value) => localStorage.setItem('qv.desktop.session', value), token);
  const times = [];
  const cpu = [];
  for (let run = 0; run < RUNS; run += 1) {
    await page.goto('about:blank');
    await page.goto(`${site.url}#/meeting/${id}`);
    await page.getByRole('tab', { name: 'Transcript' }).click();
    await page.getByRole('searchbox', { name: 'Search the transcript' }).waitFor();
    cpu.push(
      ...(await cpuInSpans(browser, page, async () => {
        const typed = await page.evaluate(typeSearch, { typed: TYPED, counts, nextFrame: nextFrame.toString() });
        times.push(...typed);
        return typed.map((time) => [time.before, time.before + time.settled]);
      })),
    );
  }
  // The floor: the same typing into a bare search box, where a keystroke costs the page nothing.
  // Each letter is typed just after a frame ends, so even a keystroke that does no work waits
  // about a frame for the next one.
  const floor = [];
  for (let run = 0; run < RUNS; run += 1) {
    await page.setContent('<input type="search">');
    floor.push(...(await page.evaluate(typeSearch, { typed: TYPED, counts: null, nextFrame: nextFrame.toString() })));
  }
  await context.close();
  const matching = said.filter((line) => line.text.toLowerCase().includes(TYPED)).length;
  console.log(`transcript: ${said.length} lines (${HOURS} h), searching "${TYPED}" (${matching} matching lines), ${RUNS} runs`);
  console.log(`  keystroke to the end of the next frame: ${figures(times.map((time) => time.frame))} (${times.length} keystrokes)`);
  console.log(`  keystroke to the end of the frame with the right count: ${figures(times.map((time) => time.settled))}`);
  console.log(`  main-thread CPU time in that span: ${figures(cpu)}`);
  console.log(`  floor, a keystroke into a bare search box to the end of the next frame: ${figures(floor.map((time) => time.frame))}`);
  console.log('  target: under 16 ms of work per keystroke (one frame at 60 Hz), so the search shows in the next frame, as on the floor');
}

/** In the page, before its own script: each line the speech socket sends is timed from its
 * arrival (before the page has it) to the end of the next frame, once `liveTimed` is set. */
function timeSocketLines(nextFrame) {
  const frameEnd = eval(nextFrame);
  const Socket = window.WebSocket;
  window.liveTimes = [];
  window.liveTimed = false;
  window.WebSocket = class extends Socket {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (event) => {
        if (!window.liveTimed || !String(event.data).includes('"transcript.')) return;
        const at = performance.now();
        void frameEnd().then(() => window.liveTimes.push([at, performance.now()]));
      });
    }
  };
}

/** In the page: live frames of silence sent on the meeting's capture channel, one each
 * `frameMs`, as the desktop sends them. */
async function sendFrames({ frames, frameMs, fromMs }) {
  window.liveTimed = true;
  const attach = window.fakeBridge.calls.find((call) => call.cmd === 'capture_attach');
  const channel = Number(String(attach.args.onEvent).split(':')[1]);
  const silence = btoa(String.fromCharCode(...new Uint8Array((16 * frameMs) * 2)));
  for (let n = 0; n < frames; n += 1) {
    const value = { event: 'frame', data: { startMs: fromMs + n * frameMs, base64: silence } };
    document.dispatchEvent(new CustomEvent('quillon:native', { detail: JSON.stringify({ kind: 'channel', channel, index: n, value }) }));
    await new Promise((done) => setTimeout(done, frameMs));
  }
}

async function liveFigures(browser, site, apiUrl, steer, token) {
  await steer('settings', { flags: { live_meeting_transcript: true } }, 'PATCH');
  await steer('speech', { lineMs: FRAME_MS });
  const started = await (await send(apiUrl, 'startRecording', { token, body: { surface: 'desktop', consent: true, noticeSent: false } })).json();
  const id = started.recording.id;
  const lines = said.map(({ startMs, endMs, text }) => ({ startMs, endMs, text, language: 'en' }));
  await steer('meeting', { recordingId: id, live: { lines } });
  const clock = {
    recordingId: id, kind: 'meeting', cortelId: SAMPLE_CORTELS.personal, startedAtMs: Date.now() - HOURS * 3_600_000, pausedMs: 0, pausedSinceMs: null,
  };

  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  // tsx keeps function names with a helper of its own, which the page lacks.
  await context.addInitScript('window.__name = (f) => f;');
  await context.addInitScript(installFakeBridge);
  // The desktop still records the meeting with live text, as after a reload of the window.
  await context.addInitScript(
    ({ id, clock, token }) => {
      sessionStorage.setItem('qv.launch.seen', '1');
      sessionStorage.setItem(`qv.recording.live.${id}`, '1');
      localStorage.setItem('qv.desktop.session', token);
      Object.assign(window.fakeBridge.answers, {
        recording_state: { captures: [{ id: 'meeting-1', kind: 'meeting', clock, stopping: false, stopRequested: false }] },
        capture_attach: {
          id: 'meeting-1', kind: 'meeting', recordingId: id, nextIndex: 0, flushed: 0, clock, stopRequested: false, stopping: false, meters: false,
        },
        capture_ack: null,
        capture_stop: null,
        open_meeting_get: [],
        spool_list: [],
      });
    },
    { id, clock, token },
  );
  await context.addInitScript(timeSocketLines, nextFrame.toString());
  const page = await context.newPage();
  await page.goto(`${site.url}#/meeting/${id}`);
  await page.waitForFunction((count) => document.querySelectorAll('.live-lines .transcript-line').length >= count, lines.length, { timeout: 60_000 });

  let times;
  const cpu = await cpuInSpans(browser, page, async () => {
    await page.evaluate(sendFrames, { frames: LIVE_FRAMES, frameMs: FRAME_MS, fromMs: HOURS * 3_600_000 });
    await page.waitForFunction((count) => window.liveTimes.length >= count, Math.floor(LIVE_FRAMES * 0.9), { timeout: 30_000 });
    times = await page.evaluate(() => window.liveTimes);
    return times;
  });
  const shown = await page.locator('.live-lines .transcript-line').count();
  await context.close();
  console.log(`live meeting view: ${lines.length} lines read back (${HOURS} h), then a ${FRAME_MS} ms frame of audio at a time for ${(LIVE_FRAMES * FRAME_MS) / 1000} s`);
  console.log(`  socket line (partial or final) to the end of the next frame: ${figures(times.map(([from, to]) => to - from))} (${times.length} lines; ${shown} shown at the end)`);
  console.log(`  main-thread CPU time in that span: ${figures(cpu)}`);
}

async function main() {
  const service = await startFakeService({ log: () => {} });
  const site = await servePage({
    __QV_SERVICE__: { api: service.apiUrl, aiToolHost: '127.0.0.1', downloads: `${service.apiUrl}/downloads`, updaterPublicKey: '' },
  });
  const browser = await launchChromium();
  const steer = async (what, body, method = 'POST') => (await fetch(`${service.apiUrl}/__fake/${what}`, { method, body: JSON.stringify(body) })).json();
  try {
    const { token } = await steer('sessions', { email: 'maya@example.com' });
    await searchFigures(browser, site, service.apiUrl, steer, token);
    await liveFigures(browser, site, service.apiUrl, steer, token);
  } finally {
    await closeAll(undefined, browser, site, service);
  }
}

await main();
